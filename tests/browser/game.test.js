// SPDX-License-Identifier: GPL-2.0-or-later
// The browser version as a player meets it: the page in Debian's Chromium,
// headless, read back as cells through window.blackjack and, for the
// canvas, as pixels held against the raster's own picture of those cells.
//
//   BLACKJACK_SITE     the built site folder (build-web/site)
//   PICTURE_OF_CELLS   the native picture_of_cells tool
//   CHROMIUM           the browser (/usr/bin/chromium)
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const { execFileSync } = require('node:child_process');
const path = require('node:path');
const { chromium } = require('playwright-core');

const site = process.env.BLACKJACK_SITE;
const pictureOfCells = process.env.PICTURE_OF_CELLS;
const executablePath = process.env.CHROMIUM || '/usr/bin/chromium';
const url = 'file://' + path.resolve(site, 'index.html');

const namePrompt = 'What"s your NAME ???';
const betPrompt = 'Place your bet (1 - ';
const hitQuestion = 'Would you like a hit? (y/n) < >';
const anotherHand = 'Another Hand? (Y/N)';
const madeIt = 'You have made the TOP TEN';
const topTenQuestion = 'Would you like to see the TOP TEN scores of all time? (Y/N)';
const pastTheTitle = 30000;

// Each test its own browser, with storage of its own, closed at the end.
async function withBrowser(t, viewport = { width: 720, height: 540 }) {
  const browser = await chromium.launch({ executablePath, args: ['--no-sandbox'] });
  t.after(() => browser.close());
  const context = await browser.newContext({ viewport, deviceScaleFactor: 1 });
  return context;
}

// The text at 1-based column and row, as the screen shows it.
const textAt = (page, column, row, length) =>
  page.evaluate(([c, r, n]) => window.blackjack.text(r - 1).substr(c - 1, n), [column, row, length]);

// The whole screen's text, a line a row.
const screenText = (page) => page.evaluate(() => Array.from({ length: 25 }, (_, r) => window.blackjack.text(r)).join('\n'));

async function waitForText(page, text, column, row, timeout = 10000) {
  try {
    await page.waitForFunction(([t, c, r]) => window.blackjack.text(r - 1).substr(c - 1, t.length) === t,
                               [text, column, row], { timeout, polling: 20 });
  } catch (e) {
    const screen = await screenText(page);
    throw new Error(`"${text}" never showed at column ${column}, row ${row}; the screen:\n${screen}`);
  }
}

async function openAndStart(context) {
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForFunction(() => window.blackjack && window.blackjack.state === 'waiting');
  // The first key starts the game and is not typed into it.
  await page.keyboard.press('q');
  await page.waitForFunction(() => window.blackjack.state === 'playing');
  return page;
}

async function reachBetPrompt(page, name) {
  await waitForText(page, namePrompt, 29, 12, pastTheTitle);
  assert.strictEqual(await textAt(page, 50, 12, 10), ' '.repeat(10), 'the starting key was typed');
  await page.keyboard.type(name);
  await waitForText(page, name, 50, 12);
  await page.keyboard.press('Enter');
  await waitForText(page, `Okay ${name} let"s play cards!!`, 27, 14);
  await waitForText(page, 'Hit ANY key to continue.', 29, 25);
  await page.keyboard.press('Space');
  await waitForText(page, betPrompt, 27, 12);
}

// Bets until a hand is no natural, stands on it: "Another Hand?" waits.
async function playAHand(page, bet) {
  for (;;) {
    await waitForText(page, betPrompt, 27, 12);
    await page.keyboard.type(String(bet));
    await waitForText(page, String(bet), 53, 12);
    await page.keyboard.press('Enter');
    await page.waitForFunction(([q]) => window.blackjack.text(11).substr(12, q.length) === q ||
                                        window.blackjack.text(12).includes('Hit any Key to continue'),
                               [hitQuestion], { polling: 20 });
    if ((await textAt(page, 13, 12, hitQuestion.length)) !== hitQuestion) {
      await page.keyboard.press('Space');  // a natural, paid at once
      continue;
    }
    await page.keyboard.press('n');
    await waitForText(page, anotherHand, 30, 3);
    return;
  }
}

// No more hands, a qualifying score: the name, then the TOP TEN's question.
async function enterTheTopTen(page, name) {
  await page.keyboard.press('n');
  await waitForText(page, madeIt, 28, 10);
  await page.keyboard.type(name.toLowerCase());
  await waitForText(page, name, 46, 12);
  await page.keyboard.press('Enter');
  await waitForText(page, topTenQuestion, 10, 12);
}

const storedNames = (page) => page.evaluate(() => {
  const text = localStorage.getItem('blackjack High_Scr.DAT') || '';
  const names = [];
  for (let at = 0; at + 12 <= text.length; at += 12) {
    const length = text.charCodeAt(at);
    names.push(text.substr(at + 1, Math.min(length, 9)).trim());
  }
  return names;
});

// A hand of 10 from the bet prompt, a name in the top ten, and the table
// shown: its screen's text.
async function playIntoTheTable(page, name) {
  await playAHand(page, 10);
  await enterTheTopTen(page, name);
  await page.keyboard.press('y');
  await waitForText(page, ' TOP TEN SCORES ', 32, 2);
  return screenText(page);
}

async function waitForTheEnd(page, timeout = 20000) {
  await page.waitForFunction(() => window.blackjack.state === 'ended', null, { timeout });
  return page.evaluate(() => window.blackjack.exitCode);
}

test('a whole game: the title, a name, a bet, a hand, the TOP TEN, the end, and the table after a reload',
     { timeout: 180000 }, async (t) => {
  const context = await withBrowser(t);
  const page = await openAndStart(context);
  await waitForText(page, 'B L A C K J A C K', 31, 7, pastTheTitle);
  // Backspace takes back a letter, as on the PC.
  await waitForText(page, namePrompt, 29, 12, pastTheTitle);
  await page.keyboard.type('Annx');
  await waitForText(page, 'Annx', 50, 12);
  await page.keyboard.press('Backspace');
  await waitForText(page, 'Ann ', 50, 12);
  await page.keyboard.press('Enter');
  await waitForText(page, 'Okay Ann let"s play cards!!', 27, 14);
  await page.keyboard.press('Space');
  const table = await playIntoTheTable(page, 'ACE');
  assert.match(table, /ACE/);
  assert.strictEqual(await waitForTheEnd(page), 0);
  // The last screen stays, and the page offers another game.
  const last = await screenText(page);
  assert.strictEqual(last, table);
  assert.match(await page.textContent('#note'), /exit code 0.*play again/);
  assert.ok((await storedNames(page)).includes('ACE'), 'the score was not stored');

  // After a reload the table is the one this game left.
  await page.close();
  const again = await openAndStart(context);
  await reachBetPrompt(again, 'Bo');
  const both = await playIntoTheTable(again, 'BOB');
  assert.match(both, /ACE/);
  assert.match(both, /BOB/);
  assert.strictEqual(await waitForTheEnd(again), 0);
});

test('two tabs finishing their games keep both scores', { timeout: 180000 }, async (t) => {
  const context = await withBrowser(t);
  const first = await openAndStart(context);
  const second = await openAndStart(context);
  await Promise.all([reachBetPrompt(first, 'Al'), reachBetPrompt(second, 'Cy')]);
  await playAHand(first, 10);
  await playAHand(second, 10);
  // Both read the table before either saved its score.
  await enterTheTopTen(first, 'AAA');
  await enterTheTopTen(second, 'CCC');
  await first.keyboard.press('n');
  assert.strictEqual(await waitForTheEnd(first), 0);
  await second.keyboard.press('n');
  assert.strictEqual(await waitForTheEnd(second), 0);
  const names = await storedNames(second);
  assert.ok(names.includes('AAA') && names.includes('CCC'), `the table holds ${JSON.stringify(names)}`);
});

test('Ctrl+C breaks the game with code 255, the screen stays, and Enter starts another', { timeout: 120000 },
     async (t) => {
  const context = await withBrowser(t);
  const page = await openAndStart(context);
  await waitForText(page, namePrompt, 29, 12, pastTheTitle);
  await page.keyboard.press('Control+c');
  assert.strictEqual(await waitForTheEnd(page), 255);
  assert.strictEqual(await textAt(page, 29, 12, namePrompt.length), namePrompt);
  assert.match(await page.textContent('#note'), /exit code 255/);
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => window.blackjack.state === 'playing' && window.blackjack.exitCode === null);
  await waitForText(page, namePrompt, 29, 12, pastTheTitle);
});

// The speaker's changes as the page put them on the audio clock: inside a
// sound each at the game's own distance from the others, an off and the next
// on at one moment on one sample; none much further ahead of what the clock
// has rendered than the page's lead, however long the page waited for its
// first key.
test('the title\'s tones go on the audio clock at the game\'s distances, soon after they are made',
     { timeout: 60000 }, async (t) => {
  const context = await withBrowser(t);
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForFunction(() => window.blackjack && window.blackjack.state === 'waiting');
  await page.evaluate(() => { window.blackjack.tones = []; });
  await page.waitForTimeout(1500);
  await page.keyboard.press('q');
  await waitForText(page, namePrompt, 29, 12, pastTheTitle);
  const { tones, sound } = await page.evaluate(() => ({ tones: window.blackjack.tones, sound: window.blackjack.sound }));
  if (sound !== 'on') return t.skip('the browser has no audio clock here');
  const sounds = [];
  let sounding = false;
  for (const change of tones) {
    const last = sounds[sounds.length - 1];
    // The siren's steps are an off and an on at one moment: one sound.
    if (change.hz > 0 && !sounding && !(last && change.at - last[last.length - 1].at < 0.5)) sounds.push([]);
    if (change.hz > 0 || sounding) sounds[sounds.length - 1].push(change);
    sounding = change.hz > 0;
  }
  assert.strictEqual(sounds.length, 37, 'the title is 36 tones and a siren');
  for (const [i, changes] of sounds.entries()) {
    const distance = changes[0].audio * 1000 - changes[0].at;
    for (const c of changes) {
      assert.ok(Math.abs(c.audio * 1000 - c.at - distance) < 1e-3,
                `sound ${i + 1}: a change at ${c.at} ms is ${c.audio * 1000 - c.at - distance} ms off its place`);
      assert.ok(c.audio >= c.rendered && c.audio - c.rendered < 0.1,
                `sound ${i + 1}: a change put ${c.audio - c.rendered} s ahead of the audio clock`);
    }
  }
});

// The canvas, dot for dot, against the raster's picture of the cells the
// page says it shows, at the picture's own size and at twice it.
for (const [width, height] of [[720, 540], [1440, 1080]]) {
  test(`the canvas at ${width}x${height} is the raster's picture of the cells`, { timeout: 120000 }, async (t) => {
    const context = await withBrowser(t, { width, height });
    const page = await openAndStart(context);
    await waitForText(page, namePrompt, 29, 12, pastTheTitle);
    await page.keyboard.type('Ann');
    await waitForText(page, 'Ann', 50, 12);
    // The cells, the blink phases and the canvas's pixels, all at one moment.
    const shot = await page.evaluate(() => {
      const canvas = document.getElementById('screen');
      const image = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
      const b = window.blackjack;
      let bytes = '';
      for (let at = 0; at < image.data.length; at += 0x8000)
        bytes += String.fromCharCode.apply(null, image.data.subarray(at, at + 0x8000));
      return { width: canvas.width, height: canvas.height, pixels: btoa(bytes), cells: Array.from(b.cells),
               cursor: b.cursor, blink: b.blink };
    });
    assert.deepStrictEqual([shot.width, shot.height], [width, height]);
    const pixels = Buffer.from(shot.pixels, 'base64');
    const c = shot.cursor;
    const numbers = [c.column, c.row, c.shown ? 1 : 0, c.first, c.last, shot.blink.text ? 1 : 0,
                     shot.blink.cursor ? 1 : 0].join(' ');
    const want = execFileSync(pictureOfCells, [String(width), String(height)],
                              { input: Buffer.concat([Buffer.from(shot.cells), Buffer.from(numbers + '\n')]),
                                maxBuffer: 64 << 20 });
    assert.strictEqual(want.length, width * height * 3);
    let differ = 0, firstAt = -1;
    for (let i = 0; i < width * height; ++i) {
      if (pixels[4 * i] !== want[3 * i] || pixels[4 * i + 1] !== want[3 * i + 1] ||
          pixels[4 * i + 2] !== want[3 * i + 2]) {
        if (firstAt < 0) firstAt = i;
        ++differ;
      }
    }
    assert.strictEqual(differ, 0, `${differ} pixels differ, the first at (${firstAt % width}, ${Math.floor(firstAt / width)})`);
  });
}
