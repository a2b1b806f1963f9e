// SPDX-License-Identifier: GPL-2.0-or-later
// The browser version's speaker heard from outside: the title plays in a
// headful Chromium (headless Chromium's audio output is silent) on whatever
// X server DISPLAY names, into whatever PulseAudio server PULSE_SERVER names
// (bench/browser-speaker-bench starts both, the sound server with a null
// sink); the sink's monitor is recorded with parec, and the recording is held
// against the moments the game changed the tone, which the page notes in
// window.blackjack.tones. Each run is a new page: the title as the first key
// starts it, then, after a rest at the name prompt long enough for the page
// to stop its audio clock, Ctrl+C and Enter for a new game whose title wakes
// it. After each, the floor in the same browser: a page that sets its
// wave's loudness at the audio clock's moment now, heard as soon as Chromium
// can play it. Quiet first, then with twice as many busy processes as cores.
// Nothing here passes or fails.
//
//   node bench/browser_speaker_bench.js SITE MONITOR [RUNS]
//
// CHROMIUM names the browser (/usr/bin/chromium); playwright-core is found
// through NODE_PATH (tests/browser/node_modules).
'use strict';
const { spawn } = require('node:child_process');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');

const [site, monitor, runsArg] = process.argv.slice(2);
if (!site || !monitor) {
  console.error('usage: browser_speaker_bench.js SITE MONITOR [RUNS]');
  process.exit(2);
}
const runs = Math.max(1, Number(runsArg) || 5);
const url = 'file://' + path.resolve(site, 'index.html');
const rate = 48000;
// The title's 36 separate tones and its siren.
const titleSounds = 37;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// This process's clock and the page's, both in ms since the epoch.
const clock = () => performance.timeOrigin + performance.now();

// parec on the monitor, each chunk noted with the moment it arrived.
class Recorder {
  constructor() {
    this.chunks = [];
    this.arrivals = [];
    this.bytes = 0;
    const env = { ...process.env };
    delete env.PULSE_LATENCY_MSEC;
    // A small fragment: the monitor's chunks arrive within a millisecond or
    // two of the moment the sink plays them, which is what dates them.
    this.child = spawn('parec', [`--device=${monitor}`, '--raw', '--format=s16le', `--rate=${rate}`, '--channels=1',
                                 '--latency-msec=1'], { env, stdio: ['ignore', 'pipe', 'inherit'] });
    this.lastSound = -1;  // the last sample that was not silent
    this.child.stdout.on('data', (chunk) => {
      const now = clock();
      for (let i = this.bytes & 1; i + 1 < chunk.length; i += 2)
        if (chunk[i] !== 0 || chunk[i + 1] !== 0) this.lastSound = (this.bytes + i) >> 1;
      this.chunks.push(chunk);
      this.bytes += chunk.length;
      this.arrivals.push([now, Math.floor(this.bytes / 2)]);
    });
    this.closed = new Promise((resolve) => this.child.on('close', resolve));
  }

  // Waits until the recording runs.
  async awaitSound() {
    while (this.bytes / 2 < rate / 4) await sleep(10);
  }

  // Waits until something sounded and half a second of silence followed (the
  // title's longest rest is 200 ms), for twenty seconds at most.
  async awaitQuiet() {
    const given = clock();
    while ((this.lastSound < 0 || this.bytes / 2 - this.lastSound < rate / 2) && clock() - given < 20000)
      await sleep(50);
  }

  async stop() {
    this.child.kill('SIGTERM');
    await this.closed;
    const all = Buffer.concat(this.chunks);
    this.samples = new Int16Array(all.length >> 1);
    for (let i = 0; i < this.samples.length; ++i) this.samples[i] = all.readInt16LE(2 * i);
  }

  // The moment of sample 0: each chunk's last sample was played no later
  // than it arrived, so the earliest arrival less its samples' span.
  sampleZero() {
    let best = Infinity;
    for (const [at, count] of this.arrivals) best = Math.min(best, at - (count / rate) * 1000);
    return best;
  }
}

// How far the page's clock is ahead of this process's: the round trip that
// took least brackets it best.
async function pageClockAhead(page) {
  let best = null;
  for (let i = 0; i < 20; ++i) {
    const before = clock();
    const theirs = await page.evaluate(() => performance.timeOrigin + performance.now());
    const after = clock();
    if (!best || after - before < best.trip) best = { trip: after - before, ahead: theirs - (before + after) / 2 };
  }
  return best;
}

// Silences shorter than this join the sounds on either side: the shortest
// rest in the title is 50 ms, and a tone heard late as the audio clock
// starts takes up to half of the rest after it; a gap inside a sound this
// long is a failure no figure needs to measure.
const join = (rate * 20) / 1000;

// Stretches of sound: from the first to past the last sounding sample, with
// the longest silence inside.
function soundsOf(samples) {
  const sounds = [];
  let quiet = 0;
  for (let at = 0; at < samples.length; ++at) {
    if (samples[at] === 0) {
      ++quiet;
      continue;
    }
    const last = sounds[sounds.length - 1];
    if (last && at - last.to < join) {
      // A lone zero is a sample whose interval an edge cut in half.
      if (quiet > 1) last.gap = Math.max(last.gap, quiet);
      last.to = at + 1;
    } else {
      sounds.push({ from: at, to: at + 1, gap: 0 });
    }
    quiet = 0;
  }
  return sounds;
}

// What the game asked for: each sound from a tone out of silence to the
// silence after it, with its pitches; a tone off and the next on at the
// same moment are one.
function askedOf(tones) {
  const asked = [];
  let sounding = false;
  for (const t of tones) {
    if (t.hz > 0 && !sounding) {
      const last = asked[asked.length - 1];
      if (!last || t.at - last.off >= 0.5) asked.push({ on: t.at, off: t.at, hz: t.hz, changes: [t] });
      else last.changes.push(t);
      sounding = true;
    } else if (t.hz > 0) {
      asked[asked.length - 1].changes.push(t);
    } else if (t.hz === 0 && sounding) {
      asked[asked.length - 1].off = t.at;
      asked[asked.length - 1].ending = t;
      sounding = false;
    }
  }
  return asked;
}

// The pitch of a stretch of samples from its rising zero crossings, each
// placed between its two samples; only a swing from well below zero to well
// above counts, not the ripple at an edge.
function pitchOf(samples, from, to) {
  const crossings = [];
  const swing = 1000;
  let low = false;
  for (let i = from + 1; i < to; ++i) {
    if (samples[i] < -swing) low = true;
    if (low && samples[i - 1] < 0 && samples[i] >= 0) {
      crossings.push(i - 1 + -samples[i - 1] / (samples[i] - samples[i - 1]));
      low = false;
    }
  }
  if (crossings.length < 3) return NaN;
  return ((crossings.length - 1) * rate) / (crossings[crossings.length - 1] - crossings[0]);
}

const format = (x, width, digits = 2, sign = true) =>
  (sign && x >= 0 ? '+' : '') + x.toFixed(digits).padStart(width - (sign && x >= 0 ? 1 : 0));

async function playTitles(browser, table) {
  const context = await browser.newContext({ viewport: { width: 720, height: 540 }, deviceScaleFactor: 1 });
  const recorder = new Recorder();
  const nameShown = () => page.waitForFunction(() => window.blackjack.text(11).includes('NAME'), null,
                                                { timeout: 30000, polling: 20 });
  let page = null;
  try {
    page = await context.newPage();
    await page.goto(url);
    await page.waitForFunction(() => window.blackjack && window.blackjack.state === 'waiting');
    await page.evaluate(() => { window.blackjack.tones = []; });
    await recorder.awaitSound();
    // A player reads the prompt before pressing a key.
    await sleep(1000);
    const sync = await pageClockAhead(page);
    const firstKey = clock();
    await page.keyboard.press('q');
    await nameShown();
    // The title's sound may still be playing when its screen is done.
    await recorder.awaitQuiet();
    await sleep(1500);
    await page.keyboard.press('Control+c');
    await page.waitForFunction(() => window.blackjack.state === 'ended');
    await sleep(500);
    const split = await page.evaluate(() => window.blackjack.tones.length);
    const againKey = clock();
    await page.keyboard.press('Enter');
    // The last game's screen stays until the new one's title clears it.
    await page.waitForFunction(() => !window.blackjack.text(11).includes('NAME'), null, { polling: 20 });
    await nameShown();
    await recorder.awaitQuiet();
    const { tones, origin, sound, floor } = await page.evaluate(
      () => ({ tones: window.blackjack.tones, origin: performance.timeOrigin, sound: window.blackjack.sound,
               floor: window.blackjack.latency }));
    await recorder.stop();
    const f = { sound, trip: sync.trip, floor };
    if (sound !== 'on') return f;
    const ours = tones.map((t) => ({ ...t, at: origin + t.at - sync.ahead }));
    const sounds = soundsOf(recorder.samples);
    const heard = (sample) => recorder.sampleZero() + (sample / rate) * 1000;
    // The tones the page left out as its clock started are not heard.
    const first = askedOf(ours.slice(0, split)), again = askedOf(ours.slice(split));
    const out = (title) => title.filter((a) => a.changes[0].audio === null).length;
    const [firstOut, againOut] = [out(first), out(again)];
    if (first.length !== titleSounds || again.length !== titleSounds ||
        sounds.length !== 2 * titleSounds - firstOut - againOut) {
      mismatch(sounds, [...first, ...again].filter((a) => a.changes[0].audio !== null), heard, firstKey);
      return f;
    }
    const againFrom = titleSounds - firstOut;
    f.first = titleFigures(recorder.samples, sounds.slice(0, againFrom), first.slice(firstOut), heard,
                           table && 'the first title', firstOut);
    f.again = titleFigures(recorder.samples, sounds.slice(againFrom), again.slice(againOut), heard,
                           table && 'after a rest', againOut);
    f.first.keyToSound = heard(sounds[0].from) - firstKey;
    f.again.keyToSound = heard(sounds[againFrom].from) - againKey;
    f.slack = Math.min(f.first.slack, f.again.slack);
    f.peak = 0;
    for (const v of recorder.samples) f.peak = Math.max(f.peak, Math.abs(v));
    return f;
  } finally {
    recorder.child.kill('SIGTERM');
    await context.close();
  }
}

// The floor: a page of nothing but a square wave on an audio context with
// the game's latency hint, whose loudness is set at the audio clock's moment
// now (as soon as the browser can play it) a number of times; how long after
// each moment it is heard.
const floorPage = `<!DOCTYPE html><meta charset="utf-8"><script>
  const audio = new AudioContext({ latencyHint: 0 });
  const wave = new OscillatorNode(audio, { type: 'square', frequency: 1000 });
  const gain = new GainNode(audio, { gain: 0 });
  wave.connect(gain).connect(audio.destination);
  wave.start();
  addEventListener('keydown', () => audio.resume());
  const pause = (ms) => new Promise((r) => setTimeout(r, ms));
  window.floor = async (count) => {
    while (audio.state !== 'running' || audio.currentTime < 0.5) await pause(10);
    const moments = [];
    for (let i = 0; i < count; ++i) {
      await pause(60 + 40 * Math.random());
      moments.push(performance.now());
      gain.gain.setValueAtTime(0.18, audio.currentTime);
      await pause(20);
      gain.gain.setValueAtTime(0, audio.currentTime);
    }
    return { moments, origin: performance.timeOrigin, base: audio.baseLatency * 1000,
             output: audio.outputLatency * 1000 };
  };
</script>`;
const floorChanges = 30;

async function playFloor(browser) {
  const context = await browser.newContext();
  const recorder = new Recorder();
  try {
    const page = await context.newPage();
    await page.setContent(floorPage);
    await recorder.awaitSound();
    await page.keyboard.press('q');
    const sync = await pageClockAhead(page);
    const got = await page.evaluate((n) => window.floor(n), floorChanges);
    await sleep(300);
    await recorder.stop();
    const sounds = soundsOf(recorder.samples);
    if (sounds.length !== got.moments.length) return { heard: sounds.length };
    const onsets = sounds.map((s, i) => recorder.sampleZero() + (s.from / rate) * 1000 -
                                        (got.origin + got.moments[i] - sync.ahead));
    return { mean: onsets.reduce((x, y) => x + y, 0) / onsets.length, low: Math.min(...onsets),
             high: Math.max(...onsets), reading: got.base + got.output };
  } finally {
    recorder.child.kill('SIGTERM');
    await context.close();
  }
}

function mismatch(sounds, asked, heard, key) {
  console.log(`  heard ${sounds.length} sounds for ${asked.length} played: no figures`);
  for (let i = 0; i < Math.max(sounds.length, asked.length); ++i) {
    const s = sounds[i], a = asked[i];
    console.log('    ' + (s ? `heard ${format(heard(s.from) - key, 8, 2, false)} ms after the key for ` +
                             `${format(((s.to - s.from) * 1000) / rate, 7, 2, false)} ms` : ' '.repeat(49)) +
                (a ? `   asked ${format(a.on - key, 8, 2, false)} for ${format(a.off - a.on, 7, 2, false)} ms` : ''));
  }
}

// One title's figures: each sound against what was asked.
function titleFigures(samples, sounds, asked, heard, table, out) {
  const f = { gap: 0, worstLength: 0, worstPitch: 0, moved: 0, out };
  const siren = asked.length - 1;
  if (table) console.log(`    ${table}` + (out ? ` (its first ${out} tones left out as the audio clock started):` : ':'));
  const onsets = [];
  for (let i = 0; i < asked.length; ++i) {
    const s = sounds[i];
    const length = ((s.to - s.from) * 1000) / rate;
    const error = length - (asked[i].off - asked[i].on);
    const onset = heard(s.from) - asked[i].on;
    onsets.push(onset);
    f.gap = Math.max(f.gap, (s.gap * 1000) / rate);
    let pitch = NaN;
    if (i !== siren) {
      pitch = pitchOf(samples, s.from, s.to) - asked[i].hz;
      f.worstPitch = Math.max(f.worstPitch, Math.abs(pitch));
    }
    if (table)
      console.log(`    ${(i === siren ? 'siren' : 'tone').padEnd(5)} ${String(i + 1 + out).padStart(2)}: length ` +
                  `${format(length, 7, 2, false)} ms, error ${format(error, 6)} ms; onset ${format(onset, 6)} ms ` +
                  `after its moment` + (i === siren ? '' : `; pitch ${format(pitch, 5, 1)} Hz off`));
    if (i === 0) {
      f.firstHeard = length;
      f.firstLength = error;
    } else if (i === siren) {
      f.sweep = length;
      f.sweepError = error;
    } else {
      f.worstLength = Math.max(f.worstLength, Math.abs(error));
    }
  }
  // Each change keeps its distance from its sound's first on the audio
  // clock, to the sample, unless the page put it elsewhere; and how near the
  // page came to a change it could not put at its sample: the audio clock's
  // moment it was put at less the clock when it was made.
  f.slack = Infinity;
  for (const a of asked) {
    const first = a.changes[0].audio * 1000 - a.changes[0].at;
    for (const c of [...a.changes, a.ending]) {
      if (Math.abs(c.audio * 1000 - c.at - first) > 1000 / rate) ++f.moved;
      f.slack = Math.min(f.slack, (c.audio - c.rendered) * 1000);
    }
  }
  const later = onsets.slice(1, siren);
  f.onsetMean = later.reduce((x, y) => x + y, 0) / later.length;
  f.firstPlace = onsets[0] - f.onsetMean;
  f.onsetSpread = Math.max(...later) - Math.min(...later);
  f.title = heard(sounds[siren].to) - heard(sounds[0].from);
  f.titleAsked = asked[siren].off - asked[0].on;
  f.clean = f.gap === 0 && f.moved === 0 && Math.abs(f.sweepError) < 0.5 && Math.abs(f.firstLength) < 0.5 &&
            f.worstLength < 0.5;
  return f;
}

function describe(f) {
  return (f.out ? `${f.out} tones left out; ` : '') + `first tone ${format(f.firstHeard, 6, 2, false)} ms, ${format(f.firstLength, 5)} ms from what was asked, ` +
         `${format(f.firstPlace, 5)} ms from its place, heard ${format(f.keyToSound, 5, 1, false)} ms after the key; ` +
         `the others within ${format(f.worstLength, 4, 2, false)} ms; siren ${format(f.sweep, 7, 2, false)} ms ` +
         `(${format(f.sweepError, 5)}); title ${format(f.title, 7, 2, false)} ms for ${format(f.titleAsked, 7, 2, false)} ` +
         `asked; largest gap ${format(f.gap, 5, 2, false)} ms; pitch within ${format(f.worstPitch, 3, 1, false)} Hz; ` +
         `onsets ${format(f.onsetMean, 6)} ms after their moments (spread ${format(f.onsetSpread, 4, 2, false)}); ` +
         `${f.moved} changes off their sample`;
}

async function series(name, browser) {
  console.log(`${name} (load average ${os.loadavg()[0].toFixed(2)})`);
  let clean = 0, worstGap = 0, worstSweep = 0, worstLength = 0, slack = Infinity, trip = 0;
  let early = Infinity, late = -Infinity, wokenEarly = Infinity, wokenLate = -Infinity;
  let floorLow = Infinity, floorHigh = -Infinity, above = -Infinity;
  let atOnce = [], atOnceHigh = -Infinity;
  for (let run = 0; run < runs; ++run) {
    const f = await playTitles(browser, run === 0);
    const label = `  run ${String(run + 1).padStart(2)}:`;
    const floor = await playFloor(browser);
    if (floor.mean === undefined) {
      console.log(`${label} the floor's page: ${floor.heard} changes heard for ${floorChanges}`);
    } else {
      console.log(`${label} the floor: a change put at the audio clock's moment now heard ` +
                  `${format(floor.mean, 6)} ms (${format(floor.low, 1)}..${format(floor.high, 1)}) after it is ` +
                  `made, where that page reads ${floor.reading.toFixed(2)} ms`);
      atOnce.push(floor.mean);
      atOnceHigh = Math.max(atOnceHigh, floor.high);
    }
    if (f.sound !== 'on') {
      console.log(`${label} the page could not sound`);
      continue;
    }
    if (!f.first) {
      console.log(`${label} a tone lost or two run together`);
      continue;
    }
    const indent = ' '.repeat(label.length);
    console.log(`${label} Chromium's own latency ${format(f.floor.base, 5, 2, false)} + ${format(f.floor.output, 5, 2, false)} = ` +
                `${format(f.floor.base + f.floor.output, 5, 2, false)} ms (base + output, as the page reads them)`);
    console.log(`${label} ${describe(f.first)}\n${indent} after the rest: ${describe(f.again)}\n${indent} every ` +
                `change put at least ${format(f.slack, 4, 1, false)} ms ahead of the audio clock; loudest sample ` +
                `${f.peak}`);
    for (const t of [f.first, f.again]) {
      if (t.clean) ++clean;
      worstGap = Math.max(worstGap, t.gap);
      worstSweep = Math.max(worstSweep, Math.abs(t.sweepError));
      worstLength = Math.max(worstLength, t.worstLength, Math.abs(t.firstLength));
    }
    slack = Math.min(slack, f.slack);
    trip = Math.max(trip, f.trip);
    floorLow = Math.min(floorLow, f.floor.base + f.floor.output);
    floorHigh = Math.max(floorHigh, f.floor.base + f.floor.output);
    above = Math.max(above, f.first.onsetMean - f.floor.base - f.floor.output,
                     f.again.onsetMean - f.floor.base - f.floor.output);
    early = Math.min(early, f.first.onsetMean, f.again.onsetMean);
    late = Math.max(late, f.first.onsetMean, f.again.onsetMean);
    wokenEarly = Math.min(wokenEarly, f.again.firstPlace);
    wokenLate = Math.max(wokenLate, f.again.firstPlace);
  }
  console.log(`  ${clean} of ${2 * runs} titles with every length within half a millisecond of what was asked, ` +
              `every change at its sample and no gap; largest gap ${worstGap.toFixed(2)} ms, tones off by ` +
              `${worstLength.toFixed(2)} ms and the siren by ${worstSweep.toFixed(2)} ms at most; onsets ` +
              `${format(early, 1)}..${format(late, 1)} ms after their moments (the page's clock matched to ` +
              `±${(trip / 2).toFixed(2)} ms); the first tone after the rest ${format(wokenEarly, 1)}..` +
              `${format(wokenLate, 1)} ms from its place; every change put at least ${slack.toFixed(1)} ms ahead ` +
              `of the audio clock; Chromium's own latency ${floorLow.toFixed(2)}..${floorHigh.toFixed(2)} ms, the ` +
              `onsets at most ${format(above, 1)} ms from it; the floor's changes put at once heard ` +
              `${format(Math.min(...atOnce), 1)}..${format(Math.max(...atOnce), 1)} ms after they were made ` +
              `(the means of the runs), the latest ${format(atOnceHigh, 1)}\n`);
}

// Busy processes for the loaded runs; each ends itself at `seconds` too.
function startLoad(count, seconds) {
  const busy = [];
  for (let i = 0; i < count; ++i)
    busy.push(spawn(process.execPath, ['-e', `const end = Date.now() + ${seconds * 1000}; while (Date.now() < end);`],
                    { stdio: 'ignore' }));
  return busy;
}

(async () => {
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: false,
    args: ['--no-sandbox'],
  });
  try {
    await series('quiet', browser);
    const cores = os.cpus().length;
    const busy = startLoad(2 * cores, 30 * runs + 30);
    try {
      await series(`under load: ${2 * cores} busy processes on ${cores} cores`, browser);
    } finally {
      for (const child of busy) child.kill('SIGKILL');
    }
  } finally {
    await browser.close();
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
