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
const {
  url, namePrompt, betPrompt, hitQuestion, anotherHand, madeIt, topTenQuestion, pastTheTitle, withBrowser, textAt,
  screenText, waitForText, waitForTheHand, waitForTheEnd, storedNames,
} = require('./helpers.js');

const pictureOfCells = process.env.PICTURE_OF_CELLS;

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
    if (!(await waitForTheHand(page))) {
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

// A hand of 10 from the bet prompt, a name in the top ten, and the table
// shown: its screen's text.
async function playIntoTheTable(page, name) {
  await playAHand(page, 10);
  await enterTheTopTen(page, name);
  await page.keyboard.press('y');
  await waitForText(page, ' TOP TEN SCORES ', 32, 2);
  return screenText(page);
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
  // The note is under the picture, not on its last rows.
  const [note, picture] = await page.evaluate(() =>
    ['note', 'screen'].map((id) => document.getElementById(id).getBoundingClientRect().toJSON()));
  assert.ok(note.top >= picture.bottom, `the note at ${note.top} covers the picture down to ${picture.bottom}`);
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => window.blackjack.state === 'playing' && window.blackjack.exitCode === null);
  await waitForText(page, namePrompt, 29, 12, pastTheTitle);
});

// The title's changes of the speaker as the page noted them, from its first
// key to the name prompt, a list of changes for each sound; the siren's steps
// are an off and an on at one moment: one sound.
async function titleSounds(context) {
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForFunction(() => window.blackjack && window.blackjack.state === 'waiting');
  await page.evaluate(() => { window.blackjack.tones = []; });
  await page.waitForTimeout(1500);
  await page.keyboard.press('q');
  await waitForText(page, namePrompt, 29, 12, pastTheTitle);
  const { tones, sound } = await page.evaluate(() => ({ tones: window.blackjack.tones, sound: window.blackjack.sound }));
  if (sound !== 'on') return null;
  const sounds = [];
  let sounding = false;
  for (const change of tones) {
    const last = sounds[sounds.length - 1];
    if (change.hz > 0 && !sounding && !(last && change.at - last[last.length - 1].at < 0.5)) sounds.push([]);
    if (change.hz > 0 || sounding) sounds[sounds.length - 1].push(change);
    sounding = change.hz > 0;
  }
  assert.strictEqual(sounds.length, 37, 'the title is 36 tones and a siren');
  return sounds;
}

// The speaker's changes as the page put them on the audio clock: inside a
// sound each at the game's own distance from the others, an off and the next
// on at one moment on one sample, and each still ahead of what the clock has
// rendered when it was made. Only tones made while the clock started may be
// left out, and then whole. How far ahead is the benchmark's to measure: a
// bound in wall-clock time fails whenever the machine is busy.
test('the title\'s tones go on the audio clock at the game\'s distances, each ahead of the clock',
     { timeout: 60000 }, async (t) => {
  const sounds = await titleSounds(await withBrowser(t));
  if (!sounds) return t.skip('the browser has no audio clock here');
  const left = sounds.findIndex((changes) => changes[0].audio !== null);
  assert.ok(left >= 0, 'no tone of the title was heard');
  for (const [i, changes] of sounds.entries()) {
    if (i < left) {
      assert.ok(changes.every((c) => c.audio === null), `sound ${i + 1}: a tone left out is left out whole`);
      continue;
    }
    const distance = changes[0].audio * 1000 - changes[0].at;
    for (const c of changes) {
      assert.ok(Math.abs(c.audio * 1000 - c.at - distance) < 1e-3,
                `sound ${i + 1}: a change at ${c.at} ms is ${c.audio * 1000 - c.at - distance} ms off its place`);
      assert.ok(c.audio >= c.rendered,
                `sound ${i + 1}: a change put ${c.rendered - c.audio} s behind the audio clock`);
    }
  }
});

// An audio device that takes long to start, as a browser's first often
// does: the title does not wait for it, and its sound joins the title where
// the title has come to, rather than all of it coming that much late.
test('a slow audio device: the tones it missed are left out whole, rather than the whole title heard late',
     { timeout: 60000 }, async (t) => {
  const context = await withBrowser(t);
  await context.addInitScript(() => {
    const resume = AudioContext.prototype.resume;
    AudioContext.prototype.resume = function () {
      return new Promise((r) => setTimeout(r, 400)).then(() => resume.call(this));
    };
  });
  const sounds = await titleSounds(context);
  if (!sounds) return t.skip('the browser has no audio clock here');
  const left = sounds.findIndex((changes) => changes[0].audio !== null);
  // Five tones are made in the first 400 ms.
  assert.ok(left >= 4, `only ${left} of the title's tones were left out while the device started`);
  assert.ok(sounds.slice(0, left).flat().every((c) => c.audio === null), 'a tone was left out in part');
});

// The canvas, dot for dot, against the raster's picture of the cells the
// page says it shows, at the picture's own size and at twice it.
for (const [width, height] of [[720, 540], [1440, 1080]]) {
  test(`the canvas at ${width}x${height} is the raster's picture of the cells`, { timeout: 120000 }, async (t) => {
    const context = await withBrowser(t, { viewport: { width, height }, deviceScaleFactor: 1 });
    const page = await openAndStart(context);
    // The page's line takes its own height under the canvas.
    const bar = await page.evaluate(() => innerHeight - document.getElementById('screen').clientHeight);
    await page.setViewportSize({ width, height: height + bar });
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

// The game starts at the first key, not once the audio clock runs: its
// first frame is on the canvas before the browser's next frame.
test('the title\'s first frame comes with the first key, before the next animation frame', { timeout: 60000 },
     async (t) => {
  const context = await withBrowser(t);
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForFunction(() => window.blackjack && window.blackjack.state === 'waiting');
  await page.evaluate(() => {
    window.addEventListener('keydown', () => requestAnimationFrame(() => { window.framesThen = window.blackjack.frames; }),
                            { capture: true, once: true });
  });
  await page.keyboard.press('q');
  await page.waitForFunction(() => window.framesThen !== undefined);
  assert.ok(await page.evaluate(() => window.framesThen) >= 1, 'the canvas was still empty at the next frame');
});

// Keys typed while the game starts wait for it, as they would in the PC's
// keyboard buffer while the program loads.
test('keys pressed while the game starts are typed into it', { timeout: 60000 }, async (t) => {
  const context = await withBrowser(t);
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForFunction(() => window.blackjack && window.blackjack.state === 'waiting');
  const during = await page.evaluate(() => {
    const key = (k) => window.dispatchEvent(new KeyboardEvent('keydown', { key: k, code: 'Key' + k.toUpperCase(), bubbles: true }));
    key('q');
    const state = window.blackjack.state;
    for (const k of 'Zed') key(k);
    return state;
  });
  assert.strictEqual(during, 'starting');
  await waitForText(page, namePrompt, 29, 12, pastTheTitle);
  await waitForText(page, 'Zed', 50, 12);
});

// The keys that type nothing reach the game as the PC's BIOS reports them:
// the page names them and the game numbers them from one list, and this
// table, written from the PC's keyboard, would see the two disagree. Tab and
// F5 stay the browser's (below).
test('every key that types nothing is its PC key in the game', { timeout: 60000 }, async (t) => {
  const context = await withBrowser(t);
  const page = await openAndStart(context);
  const words = {
    Enter: 0x1C0D, Escape: 0x011B, Backspace: 0x0E08, ArrowUp: 0x4800, ArrowDown: 0x5000, ArrowLeft: 0x4B00,
    ArrowRight: 0x4D00, Home: 0x4700, End: 0x4F00, PageUp: 0x4900, PageDown: 0x5100, Insert: 0x5200,
    Delete: 0x5300, F1: 0x3B00, F2: 0x3C00, F3: 0x3D00, F4: 0x3E00, F6: 0x4000, F7: 0x4100, F8: 0x4200,
    F9: 0x4300, F10: 0x4400,
  };
  await page.evaluate(() => { window.blackjack.keys = []; });
  for (const name of Object.keys(words)) await page.keyboard.press(name);
  const hex = (list) => list.map((w) => w.toString(16).padStart(4, '0'));
  const expected = hex(Object.values(words));
  await page.waitForFunction((n) => window.blackjack.keys.length >= n, expected.length, { polling: 20 })
    .catch(() => {});
  assert.deepStrictEqual(hex(await page.evaluate(() => window.blackjack.keys)), expected);
});

// The browser's own shortcuts stay the browser's; the game's keys stay the game's.
test('Ctrl with a key, F5 and Tab are left to the browser; the game\'s keys and Ctrl+C are taken', { timeout: 60000 },
     async (t) => {
  const context = await withBrowser(t);
  const page = await openAndStart(context);
  const taken = await page.evaluate(() => {
    const cases = [['r', 'KeyR', true], ['l', 'KeyL', true], ['f', 'KeyF', true], ['t', 'KeyT', true],
                   ['w', 'KeyW', true], ['F5', 'F5', false], ['Tab', 'Tab', false], ['a', 'KeyA', false],
                   ['Enter', 'Enter', false], ['Escape', 'Escape', false], ['F1', 'F1', false]];
    const out = {};
    for (const [key, code, ctrlKey] of cases) {
      const e = new KeyboardEvent('keydown', { key, code, ctrlKey, bubbles: true, cancelable: true });
      window.dispatchEvent(e);
      out[(ctrlKey ? 'Ctrl+' : '') + key] = e.defaultPrevented;
    }
    return out;
  });
  assert.deepStrictEqual(taken, { 'Ctrl+r': false, 'Ctrl+l': false, 'Ctrl+f': false, 'Ctrl+t': false, 'Ctrl+w': false,
                                  F5: false, Tab: false, a: true, Enter: true, Escape: true, F1: true });
  await page.keyboard.press('Control+c');
  assert.strictEqual(await waitForTheEnd(page, 40000), 255);
});

// The game's key queue keeps 1024 keys, as the native front ends do: at the
// hit question a thousand wrong answers are read and asked again, and the
// answer after them is taken only if it found room. A break still jumps the
// queue when it is full.
test('the key queue holds 1024 keys, and a break goes ahead of a full one', { timeout: 120000 }, async (t) => {
  const context = await withBrowser(t);
  const page = await openAndStart(context);
  await reachBetPrompt(page, 'Qu');
  const flood = (wrong, then) => page.evaluate(([n, last]) => {
    const key = (k, extra = {}) => window.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true, ...extra }));
    for (let i = 0; i < n; ++i) key('x');
    if (last === 'break') key('c', { code: 'KeyC', ctrlKey: true });
    else key(last);
  }, [wrong, then]);
  for (;;) {
    await page.keyboard.type('1');
    await page.keyboard.press('Enter');
    if (await waitForTheHand(page)) break;
    await page.keyboard.press('Space');
    await waitForText(page, betPrompt, 27, 12);
  }
  // 1023 wrong answers and the answer: it fits.
  await flood(1023, 'n');
  await waitForText(page, anotherHand, 30, 3, 20000);
  await page.keyboard.press('y');
  for (;;) {
    await waitForText(page, betPrompt, 27, 12);
    await page.keyboard.type('1');
    await page.keyboard.press('Enter');
    if (await waitForTheHand(page)) break;
    await page.keyboard.press('Space');
  }
  // 1024 wrong answers fill the queue: the answer after them is dropped.
  await flood(1024, 'n');
  await page.waitForFunction(() => window.blackjack.frames > 0);
  await page.waitForTimeout(3000);
  assert.strictEqual(await textAt(page, 13, 12, 27), hitQuestion.slice(0, 27));
  assert.notStrictEqual(await textAt(page, 30, 3, anotherHand.length), anotherHand);
  // A full queue and a break behind it: the break is read first.
  await flood(1500, 'break');
  assert.strictEqual(await waitForTheEnd(page), 255);
});
