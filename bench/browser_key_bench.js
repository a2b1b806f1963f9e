// SPDX-License-Identifier: GPL-2.0-or-later
// A key to the browser version's canvas, measured from outside: a headful
// Chromium fills the X server's screen (DISPLAY, which
// bench/browser-key-bench starts), and page-key-probe types into it through
// XTEST and reads the screen's pixels back. Against the floor in the same
// browser: a blank page whose canvas fills the same cell on every key, and
// one that also blinks a cursor as the game's does. The game is at its name
// prompt, typing a letter and taking it back, the cursor blinking. The three
// take turns, ROUNDS times each. Nothing here passes or fails.
//
//   node bench/browser_key_bench.js SITE PROBE [KEYS] [ROUNDS]
//
// CHROMIUM names the browser (/usr/bin/chromium); playwright-core is found
// through NODE_PATH (tests/browser/node_modules).
'use strict';
const { execFile } = require('node:child_process');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');

const [site, probe, keysArg, roundsArg] = process.argv.slice(2);
if (!site || !probe) {
  console.error('usage: browser_key_bench.js SITE PROBE [KEYS] [ROUNDS]');
  process.exit(2);
}
const keys = Math.max(10, Number(keysArg) || 200);
const rounds = Math.max(1, Number(roundsArg) || 2);
const url = 'file://' + path.resolve(site, 'index.html');
// The name's first letter, at column 50 of row 12.
const column = 49, row = 11;

// A canvas as the game's page has it, drawing the cell on each key; with
// `blink`, it also draws a cursor under the cell as often as the game's
// blinks (every 8 of the PC's 70 frames a second), as the game's canvas has
// a frame of its own to draw then too.
const blankPage = (blink) => `<!DOCTYPE html><html><body style="margin:0;background:#000;overflow:hidden">
<canvas id="screen" style="display:block;width:100vw;height:100vh"></canvas><script>
const canvas = document.getElementById('screen');
canvas.width = canvas.clientWidth; canvas.height = canvas.clientHeight;
const context = canvas.getContext('2d', { alpha: false });
let on = false, shown = false;
window.cellAt = null;
window.addEventListener('keydown', (e) => {
  e.preventDefault();
  if (!window.cellAt) return;
  on = !on;
  context.fillStyle = on ? '#aaa' : '#000';
  const c = window.cellAt;
  context.fillRect(c.x, c.y, c.w, c.h);
});
if (${blink}) setInterval(() => {
  if (!window.cellAt) return;
  shown = !shown;
  context.fillStyle = shown ? '#aaa' : '#000';
  const c = window.cellAt;
  context.fillRect(c.x, c.y + c.h + 1, c.w, 2);
}, 8000 / 70);
</script></body></html>`;

// The cell's top twelve of its sixteen lines (the cursor's are below them),
// in the canvas's pixels and on the X server's screen, where the picture
// fills the canvas as the game's window does.
const cellOf = (page) => page.evaluate(([c, r]) => {
  const canvas = document.getElementById('screen');
  const box = canvas.getBoundingClientRect();
  let w = canvas.width, h = Math.floor(w * 540 / 720);
  if (h > canvas.height) { h = canvas.height; w = Math.floor(h * 720 / 540); }
  const x0 = Math.floor((canvas.width - w) / 2), y0 = Math.floor((canvas.height - h) / 2);
  const x = x0 + Math.ceil(c * 9 * w / 720), y = y0 + Math.ceil(r * 16 * h / 400);
  const cell = { x, y, w: Math.floor(9 * w / 720) - 1, h: Math.floor(12 * h / 400) };
  window.cellAt = cell;
  // The browser's own bars are above the page, none beside it.
  const left = screenX + (outerWidth - innerWidth), top = screenY + (outerHeight - innerHeight);
  return { ...cell, screenX: left + Math.round(box.left) + x, screenY: top + Math.round(box.top) + y };
}, [column, row]);

const probeRun = (cell, ...keysyms) => new Promise((resolve, reject) => {
  execFile(probe, [cell.screenX, cell.screenY, cell.w, cell.h, keys, ...keysyms].map(String), (error, stdout) => {
    if (error) reject(error);
    else resolve(stdout.trim().split('\n'));
  });
});

const figures = (lines) => {
  const ms = lines.filter((l) => l !== 'unseen').map(Number).sort((a, b) => a - b);
  const at = (q) => ms[Math.min(ms.length - 1, Math.floor(ms.length * q))];
  return { unseen: lines.length - ms.length, median: at(0.5), p90: at(0.9), max: ms[ms.length - 1], ms };
};
const describe = (f) => !f.ms.length ? `no key was seen (${f.unseen} unseen)` : `median ${f.median.toFixed(2)} ms, p90 ${f.p90.toFixed(2)} ms, max ${f.max.toFixed(2)} ms` +
                        (f.unseen ? `, ${f.unseen} unseen` : '');

async function blankRound(page, blink) {
  // A new document, not the last one written over: its script starts afresh.
  await page.goto('about:blank');
  await page.setContent(blankPage(blink));
  const cell = await cellOf(page);
  return probeRun(cell, 'a');
}

async function gameRound(page) {
  await page.goto(url);
  await page.waitForFunction(() => window.blackjack && window.blackjack.state === 'waiting');
  await page.keyboard.press('q');
  await page.waitForFunction(() => window.blackjack.text(11).includes('NAME'), null, { timeout: 30000, polling: 50 });
  const cell = await cellOf(page);
  return probeRun(cell, 'a', 'BackSpace');
}

(async () => {
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: false,
    args: ['--no-sandbox', '--kiosk', '--window-position=0,0', `--window-size=${process.env.SCREEN || '1280,1024'}`],
  });
  try {
    const context = await browser.newContext({ viewport: null });
    const page = await context.newPage();
    console.log(`${keys} keys a round, ${rounds} rounds each (load average ${os.loadavg()[0].toFixed(2)})`);
    const all = { blank: [], blinking: [], game: [] };
    for (let round = 1; round <= rounds; ++round) {
      const b = await blankRound(page, false);
      console.log(`  round ${round}, a blank canvas:          ${describe(figures(b))}`);
      const k = await blankRound(page, true);
      console.log(`  round ${round}, one with a cursor blink: ${describe(figures(k))}`);
      const g = await gameRound(page);
      console.log(`  round ${round}, the game:                ${describe(figures(g))}`);
      all.blank.push(...b);
      all.blinking.push(...k);
      all.game.push(...g);
    }
    const b = figures(all.blank), k = figures(all.blinking), g = figures(all.game);
    const from = (floor) => `${(g.p90 - floor.p90 >= 0 ? '+' : '')}${(g.p90 - floor.p90).toFixed(2)} ms`;
    console.log(`a key to the canvas: the game ${describe(g)}; a blank canvas ${describe(b)}; one with a cursor ` +
                `blink ${describe(k)}; the game's p90 ${from(b)} from the blank canvas's, ${from(k)} from the ` +
                `blinking one's`);
  } finally {
    await browser.close();
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
