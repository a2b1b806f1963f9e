// SPDX-License-Identifier: GPL-2.0-or-later
// The page as a screen reader meets it: the canvas out of the
// accessibility tree, the 25 rows there as text, and at each prompt of a
// hand the live region saying what changed (the cards by name), once.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const {
  url, namePrompt, betPrompt, hitQuestion, anotherHand, pastTheTitle, withBrowser, waitForText, waitForTheHand,
} = require('./helpers.js');

const ranks = { A: 'ace', J: 'jack', Q: 'queen', K: 'king' };
const suits = { '♥': 'hearts', '♦': 'diamonds', '♣': 'clubs', '♠': 'spades' };

// Every node of the accessibility tree, flattened.
const nodes = (tree) => (tree ? [tree, ...(tree.children || []).flatMap(nodes)] : []);

// Waits until the screen has settled and been said: the live region's text.
async function heard(page, count) {
  await page.waitForFunction((n) => window.blackjack.said.length > n, count, { timeout: 10000 });
  await page.waitForTimeout(400);
  return page.evaluate(() => ({ said: window.blackjack.said.slice(), live: document.getElementById('said').textContent }));
}

// The card whose face starts at 1-based column and row, read off the cells.
const cardAt = (page, column, row) => page.evaluate(([c, r]) => {
  const b = window.blackjack;
  const top = b.text(r - 1).substr(c - 1, 7), all = [0, 1, 2, 3, 4].map((k) => b.text(r - 1 + k).substr(c - 1, 7)).join('');
  return { rank: top.startsWith('10') ? '10' : top[0], suit: [...all].find((x) => '♥♦♣♠'.includes(x)) };
}, [column, row]);

test('at each prompt of a hand the live region says what changed, and the rows are there as text', { timeout: 120000 },
     async (t) => {
  const context = await withBrowser(t);
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForFunction(() => window.blackjack && window.blackjack.state === 'waiting');
  await page.keyboard.press('q');
  const heardAt = {};
  await waitForText(page, namePrompt, 29, 12, pastTheTitle);
  let before = (await page.evaluate(() => window.blackjack.said.length)) - 1;
  heardAt.name = await heard(page, before);

  // The tree at a prompt: no canvas, the screen's text, the page's status.
  const tree = nodes(await page.accessibility.snapshot());
  assert.ok(!tree.some((n) => /canvas|img|image/i.test(n.role)), `the canvas is in the tree: ${JSON.stringify(tree)}`);
  assert.ok(tree.some((n) => n.role === 'text' && n.name.includes(namePrompt) || n.name === namePrompt),
            `the prompt is not in the tree: ${JSON.stringify(tree.map((n) => [n.role, n.name]))}`);
  const status = await page.getByRole('status');
  assert.strictEqual(await status.count(), 1);

  await page.keyboard.type('Ray');
  await page.keyboard.press('Enter');
  await waitForText(page, 'Hit ANY key to continue.', 29, 25);
  before = await page.evaluate(() => window.blackjack.said.length);
  await page.keyboard.press('Space');
  await waitForText(page, betPrompt, 27, 12);
  heardAt.bet = await heard(page, before);
  for (;;) {
    before = await page.evaluate(() => window.blackjack.said.length);
    await page.keyboard.type('10');
    await page.keyboard.press('Enter');
    if (await waitForTheHand(page)) break;
    // A natural: the next bet prompt is heard before the next bet, as a
    // player would hear it, so that the new hand's cards are news.
    before = await page.evaluate(() => window.blackjack.said.length);
    await page.keyboard.press('Space');
    await waitForText(page, betPrompt, 27, 12);
    await heard(page, before);
  }
  heardAt.hit = await heard(page, before);
  before = await page.evaluate(() => window.blackjack.said.length);
  await page.keyboard.press('n');
  await waitForText(page, anotherHand, 30, 3);
  heardAt.another = await heard(page, before);

  for (const [prompt, { said, live }] of Object.entries(heardAt)) {
    t.diagnostic(`${prompt}: ${JSON.stringify(said[said.length - 1])}`);
    assert.strictEqual(live, said[said.length - 1], `${prompt}: the live region holds what was said last`);
    assert.doesNotMatch(live, /[─│┌┐└┘═║╔╗╚╝░▒▓█]/, `${prompt}: lines and blocks read out`);
  }
  assert.match(heardAt.name.live, /What"s your NAME \?\?\?/);
  assert.match(heardAt.bet.live, /^Place your bet \(1 - 1000\)$/);
  // The deal: both hands' cards by name, the question, and not the bet
  // prompt again.
  const hit = heardAt.hit.live;
  assert.ok(hit.includes(hitQuestion), hit);
  assert.doesNotMatch(hit, /Place your bet/);
  for (const [column, row] of [[10, 5], [20, 5], [10, 15]]) {
    const { rank, suit } = await cardAt(page, column, row);
    assert.ok(hit.includes(`${ranks[rank] || rank} of ${suits[suit]}`), `the card at ${column}, ${row} (${rank}${suit}) is not said: ${hit}`);
  }
  assert.match(hit, /a card face down/);
  // Standing: the answer and what follows, without the cards said before
  // being said again.
  const after = heardAt.another.said.slice(heardAt.hit.said.length).join('\n');
  assert.ok(after.includes(anotherHand), after);
  for (const line of hit.split('\n').filter((l) => / of /.test(l)))
    assert.ok(!after.split('\n').includes(line), `"${line}" said again: ${after}`);
  // The whole screen is there to read, row by row.
  const rows = await page.locator('#rows > div').allTextContents();
  assert.strictEqual(rows.length, 25);
  assert.ok(rows[2].includes(anotherHand), rows[2]);
});
