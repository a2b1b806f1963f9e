// SPDX-License-Identifier: GPL-2.0-or-later
// The page around the game: the first key that lets it sound, the keys the
// game takes (the keyboard's and, on a touch screen, the page's own), the
// canvas it draws on, the screen as text for a screen reader, the speaker on
// the audio clock, the high-score table kept in the page's storage, and the
// end with a new game.
//
// window.blackjack, for tests and anyone else who reads the screen:
//   state      'loading', 'waiting' (for the first key), 'starting' (until
//              the game's first frame), 'playing' or 'ended'
//   cells      the 80x25 cells as the screen shows them: 4000 bytes, per
//              cell the code-page-437 character, then the attribute
//   cursor     { column, row, shown, first, last }: 0-based place, and the
//              cell's scan lines it covers when shown
//   blink      { text, cursor }: whether blinking cells and the cursor are
//              in their shown half on the canvas now
//   frames     how many times the game has drawn the canvas
//   exitCode   the game's exit code once it has ended, else null
//   why        the run-time error's line, or '' when there is none
//   sound      'on', or 'off' where the page cannot sound
//   keys       null; set it to an array and every key the page hands the
//              game is noted in it as the PC key word it became (scan code
//              << 8 | character)
//   tones      null; set it to an array and every change of the speaker is
//              noted in it as { hz, at, audio, rendered, made }: the pitch (0
//              for silence), the game's moment on the performance clock
//              (ms), the audio clock's moment it was put at and the audio
//              clock when it was put there (s; null without sound, and the
//              moment null for a tone left out as the clock started), and
//              the performance clock then (ms)
//   latency    { base, output }: the audio context's own latencies (ms) as
//              the browser reports them, or null without sound
//   text(row)  the row's characters as a string (code page 437 as Unicode)
//   said       what the live region has announced, oldest first
//   storage    'kept' (the page's storage), 'memory' (only while the page
//              is open: storage is not available) or 'damaged' (a stored
//              table the game cannot read waits for the player's choice)
//   playAgain() a new game, as the player's key after the end starts one
'use strict';
(() => {
  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d', { alpha: false });
  const note = document.getElementById('note');
  const table = '/High_Scr.DAT';
  const stored = 'blackjack High_Scr.DAT';
  const $ = (id) => document.getElementById(id);

  // Code page 437 as Unicode, for text(row).
  const cp437 = Array.from(
    '\u0000☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼ !"#$%&\'()*+,-./0123456789:;<=>?' +
    '@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~⌂' +
    'ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐' +
    '└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0');

  const rowText = (cells, row) => {
    let s = '';
    for (let column = 0; column < 80; ++column) s += cp437[cells[(row * 80 + column) * 2]];
    return s;
  };

  const api = {
    state: 'loading',
    cells: new Uint8Array(4000),
    cursor: { column: 0, row: 0, shown: false, first: 13, last: 14 },
    blink: { text: true, cursor: true },
    frames: 0,
    exitCode: null,
    why: '',
    sound: 'off',
    keys: null,
    tones: null,
    said: [],
    storage: 'kept',
    get latency() { return audio && { base: audio.baseLatency * 1000, output: audio.outputLatency * 1000 }; },
    text(row) { return rowText(this.cells, row); },
    playAgain() { if (api.state === 'ended') newGame(); },
  };
  window.blackjack = api;

  const say = (text) => { note.textContent = text; };

  // --- The screen as text: 25 rows for a screen reader to read at will,
  // and, once the screen has settled, what changed since the last
  // announcement, said once through the live region. Frames and card
  // patterns are lines and blocks that would be read out one by one: they
  // are left out, and a card is said as its name.
  const rows = $('rows');
  const live = $('said');
  for (let r = 0; r < 25; ++r) rows.append(document.createElement('div'));
  const drawing = /[\u2500-\u259f\u25a0\u00a0\u0000§]/g;
  const spoken = (text) => text.replace(drawing, ' ').replace(/\s+/g, ' ').trim();
  const ranks = { A: 'ace', J: 'jack', Q: 'queen', K: 'king' };
  const suits = { '♥': 'hearts', '♦': 'diamonds', '♣': 'clubs', '♠': 'spades' };
  // The cards on the screen, 7 by 5 cells each, and the rows without them.
  const reading = (cells) => {
    const ch = (r, c) => cp437[cells[(r * 80 + c) * 2]];
    const grey = (r, c) => r >= 0 && c >= 0 && r < 25 && c < 80 && ((cells[(r * 80 + c) * 2 + 1] >> 4) & 7) === 7;
    const lines = Array.from({ length: 25 }, (_, r) => Array.from({ length: 80 }, (_, c) => ch(r, c)));
    const cards = [];
    for (let r = 0; r + 5 <= 25; ++r) {
      for (let c = 0; c + 7 <= 80; ++c) {
        let words = null;
        if (lines[r][c] === '░' && lines[r][c + 1] === '§' && lines[r + 1][c] === '§') {
          words = 'a card face down';
        } else if (grey(r, c) && !grey(r, c - 1) && !grey(r - 1, c)) {
          let whole = true;
          for (let y = r; y < r + 5 && whole; ++y) for (let x = c; x < c + 7; ++x) if (!grey(y, x)) { whole = false; break; }
          const rank = ch(r, c) === '1' && ch(r, c + 1) === '0' ? '10' : ch(r, c);
          const suit = whole && lines.slice(r, r + 5).flatMap((l) => l.slice(c, c + 7)).find((x) => suits[x]);
          if (suit && /^(10|[2-9AJQK])$/.test(rank)) words = `${ranks[rank] || rank} of ${suits[suit]}`;
        }
        if (!words) continue;
        cards.push({ r, c, words });
        for (let y = r; y < r + 5; ++y) for (let x = c; x < c + 7; ++x) lines[y][x] = ' ';
      }
    }
    return { lines: lines.map((l) => l.join('')), cards };
  };
  // Whose the card is: the label nearest above it ("DEALER :").
  const owner = (lines, r) => {
    for (let y = r - 1; y >= Math.max(0, r - 3); --y) {
      const m = /^\s*(\S.*?) :\s*$/.exec(lines[y]);
      if (m) return m[1];
    }
    return '';
  };
  let heard = reading(new Uint8Array(4000));
  let shownText = '';
  let settling = 0;
  const announce = () => {
    settling = 0;
    const now = reading(api.cells);
    const parts = [];  // [row, column, words]
    for (let r = 0; r < 25; ++r) {
      const was = heard.lines[r], is = now.lines[r];
      if (was === is) continue;
      // Each changed stretch of the row, widened to the words it touches.
      for (let c = 0; c < 80;) {
        if (was[c] === is[c]) { ++c; continue; }
        let from = c, to = c;
        while (to < 80 && (was[to] !== is[to] || (to + 1 < 80 && was[to + 1] !== is[to + 1]))) ++to;
        while (from > 0 && is[from - 1] !== ' ') --from;
        while (to < 80 && is[to] !== ' ') ++to;
        const words = spoken(is.slice(from, to));
        if (words) parts.push([r, from, words]);
        c = to;
      }
    }
    const said = parts.map((p) => p[2]);
    for (const card of now.cards) {
      if (heard.cards.some((k) => k.r === card.r && k.c === card.c && k.words === card.words)) continue;
      const whose = owner(now.lines, card.r);
      parts.push([card.r, card.c, whose && !said.includes(`${whose} :`) ? `${whose}: ${card.words}` : card.words]);
    }
    heard = now;
    if (!parts.length) return;
    parts.sort((x, y) => x[0] - y[0] || x[1] - y[1]);
    const text = parts.map((p) => p[2]).join('\n');
    live.textContent = text;
    api.said.push(text);
  };
  let rowsDue = false;
  const showRows = () => {
    const now = reading(api.cells);
    const lines = now.lines.map((line, r) =>
      [spoken(line), ...now.cards.filter((k) => k.r === r).map((k) => k.words)].filter((x) => x).join(', '));
    for (let r = 0; r < 25; ++r) if (rows.children[r].textContent !== lines[r]) rows.children[r].textContent = lines[r];
    // A blink draws again what is there: only a change of text waits to be said.
    const text = lines.join('\n');
    if (text === shownText) return;
    shownText = text;
    clearTimeout(settling);
    settling = setTimeout(announce, 250);
  };

  // --- The canvas: as many pixels as the tab has, the game's raster in them.
  let run = null;  // the page's side of the game now running
  const canvasSize = () => {
    const ratio = window.devicePixelRatio || 1;
    return [Math.max(1, Math.round(canvas.clientWidth * ratio)), Math.max(1, Math.round(canvas.clientHeight * ratio))];
  };
  const fit = () => {
    const [w, h] = canvasSize();
    if (canvas.width === w && canvas.height === h) return false;
    canvas.width = w;
    canvas.height = h;
    context.fillStyle = '#000';
    context.fillRect(0, 0, w, h);
    return true;
  };
  fit();
  window.addEventListener('resize', () => { if (fit() && run) run.push(6, 0); });
  document.addEventListener('visibilitychange', () => { if (run) run.push(7, 0); });

  // --- Sound: one square wave whose pitch and loudness change on the audio
  // clock. The game's moments are the page's performance clock; one offset
  // puts them on the audio clock for as long as a sound lasts, so every
  // change keeps its distance from the others to the sample. The offset
  // places a change where it is heard `ahead` after its moment: the most the
  // audio clock has been seen to run ahead of what is heard (it renders a
  // buffer at a time, and the sound server holds some), with the lateness of
  // the game's timer, as the page has seen both, and a little to spare. A
  // change that came too late for its sample is heard at once, and the page
  // leads by as much more from the next sound on (as the native speaker asks
  // its server for more at an underrun). A running clock costs a few
  // per cent of a core even in silence, so, as the native speaker stops its
  // device, it is stopped once a silence has lasted `rest` and started again
  // by the next tone or key. The sound joins the game's clock when the clock
  // runs: a tone made while it starts is heard whole as soon as it can be,
  // and the tones after it come back to their places within their rests.
  const volume = 0.18;
  const rest = 750;  // ms
  let spare = 0.004;  // s: the game's timers are seldom later than this
  let audio = null, wave = null, gain = null;
  let running = false;  // the audio clock moves
  let offset = null;    // the audio clock less the performance clock (s) for the sound now on
  let behind = 0;       // s: how far the last sound was heard from its place
  let joining = false;  // the changes that waited for the clock are going on it
  let ahead = 0;        // s
  let waiting = [];     // [hz, at] made while the clock starts
  let sounding = false, resting = 0, waking = null;
  let missed = false, quietFrom = 0;  // a change came too late; the silence's moment (ms)
  // The audio clock's moment heard at the performance clock's moment `p`
  // (ms), or null until the browser knows.
  const heardAt = (p) => {
    const stamp = audio.getOutputTimestamp();
    if (!stamp.performanceTime || !stamp.contextTime) return null;
    return stamp.contextTime + (p - stamp.performanceTime) / 1000;
  };
  // How far the audio clock runs ahead of what is heard now. The browser's
  // first stamps can be far off, and are not taken.
  const learn = () => {
    const heard = heardAt(performance.now());
    if (heard === null) return;
    const now = audio.currentTime - heard;
    if (now <= 0 || now >= 0.5) return;
    ahead = Math.max(ahead, now);
  };
  const stop = () => {
    resting = 0;
    if (waking) return;
    offset = null;
    behind = 0;
    running = false;
    audio.suspend().catch(() => {});
  };
  // Starts the clock (again) and, once it moves, puts the changes that
  // waited for it on it. The clock may stand still for a while after it
  // starts, and without a device it never moves: then the page is silent.
  const wakeClock = () => {
    if (waking) return waking;
    const asked = performance.now(), from = audio.currentTime;
    audio.resume().catch(() => {});
    waking = (async () => {
      try {
        // Running, and the browser's stamp of what is heard is from since then.
        const runs = () => {
          const stamp = audio.getOutputTimestamp();
          return audio.state === 'running' && audio.currentTime > from && stamp.contextTime > 0 &&
                 stamp.performanceTime > asked;
        };
        while (!runs()) {
          if (performance.now() - asked > 2000) throw new Error('the audio clock does not run');
          await new Promise((r) => setTimeout(r, 2));
        }
        // A buffer's worth of looks at the clock, so that the first sound
        // knows how far ahead it runs at every point of its buffer; Chromium
        // renders 512 frames at a time whatever its base latency says.
        const seen = performance.now() + 1000 * Math.max(audio.baseLatency, 512 / audio.sampleRate) + 2;
        for (let i = 0; performance.now() < seen; ++i) {
          learn();
          await new Promise((r) => setTimeout(r, 1 + i % 2));
        }
        learn();
        running = true;
      } finally {
        waking = null;
        const changes = waiting;
        waiting = [];
        // Without a clock they are lost, as the speaker's tones are while it cannot open.
        if (running) join(changes);
      }
      if (!sounding && offset === null && !resting) resting = setTimeout(stop, rest);
    })();
    return waking;
  };
  // The context is made at once, so that the first key only starts it.
  const makeAudio = () => {
    try {
      // The lowest latency the browser offers: it still plays whole here,
      // under load too.
      audio = new AudioContext({ latencyHint: 0 });
      wave = new OscillatorNode(audio, { type: 'square', frequency: 440 });
      gain = new GainNode(audio, { gain: 0 });
      wave.connect(gain).connect(audio.destination);
      wave.start();
      audio.suspend().catch(() => {});
    } catch (e) {
      audio = null;
    }
  };
  // From the player's first key: the browser lets the page sound from it.
  const startAudio = async () => {
    if (!audio) return;
    try {
      await wakeClock();
      api.sound = 'on';
    } catch (e) {
      audio.close();
      audio = null;
      api.sound = 'off';
    }
  };
  // The offset that puts the game's moment `at` (ms) in its place.
  const placeOf = (at) => {
    const heard = heardAt(at);
    return (heard === null ? audio.currentTime : heard + ahead) + spare - at / 1000;
  };
  const playable = (hz) => hz > 0 && hz < audio.sampleRate / 2;
  // A change as the page put it, for window.blackjack.tones.
  const noted = (hz, at, when) => {
    if (api.tones) api.tones.push({ hz, at, audio: when, rendered: audio && audio.currentTime, made: performance.now() });
  };
  // The changes made while the clock started, put on it once it runs. Of
  // the tones whose places it has passed by then only the last is heard,
  // whole and as soon as it can be; the others would only hold back the
  // sound that is still to come.
  const join = (changes) => {
    const tones = [];
    let on = false;
    for (const [hz, at] of changes) {
      const last = tones[tones.length - 1];
      // An off and an on at one moment are one sound, the siren's steps.
      if (playable(hz) && !on && !(last && at - last.off < 0.5)) tones.push({ from: at, changes: [] });
      if (!tones.length) {
        tone(hz, at);
        continue;
      }
      tones[tones.length - 1].changes.push([hz, at]);
      if (!playable(hz) && on) tones[tones.length - 1].off = at;
      on = playable(hz);
    }
    if (!tones.length) return;
    learn();
    if (offset === null) offset = placeOf(tones[0].from);
    joining = true;
    for (const [i, t] of tones.entries()) {
      const next = tones[i + 1];
      const passed = next && next.from / 1000 + offset <= audio.currentTime;
      for (const [hz, at] of t.changes) {
        if (!passed) tone(hz, at);
        else noted(hz, at, null);
      }
    }
    joining = false;
  };
  // `at` is the game's moment in ms on the performance clock.
  const tone = (hz, at) => {
    if (!audio) {
      noted(hz, at, null);
      return;
    }
    // What the card cannot play is silence, as from the PC's speaker.
    const audible = playable(hz);
    if (audible) {
      clearTimeout(resting);
      resting = 0;
    }
    if (!running) {
      if (audible || offset !== null || waiting.length) waiting.push([hz, at]);
      if (audible) wakeClock().catch(() => {});
      return;
    }
    // An off waits for the game to stop making changes at this moment: the
    // siren's steps are an off and an on at one moment, and one that came
    // late must not leave a gap in the siren.
    let step = null;
    if (offAt !== null && audible && at - offAt < 0.5) {
      step = offAt;
      offAt = null;
    }
    settle();
    if (!audible && sounding) {
      offAt = at;
      queueMicrotask(settle);
      return;
    }
    put(hz, at, step);
  };
  let offAt = null;  // the moment of an off not yet on the clock
  const settle = () => {
    if (offAt === null) return;
    const at = offAt;
    offAt = null;
    put(0, at, null);
  };
  // Puts a change on the clock; `step` is the moment of the off it follows
  // at once, which it takes the place of.
  const put = (hz, at, step) => {
    const audible = playable(hz);
    learn();
    // After a change too late for its sample, the next sound out of a
    // silence takes the longer lead.
    if (audible && !sounding && missed && at - quietFrom >= 1) {
      offset = null;
      missed = false;
    }
    if (audible && offset === null) offset = placeOf(at);
    let asked = offset === null ? audio.currentTime : at / 1000 + offset;
    let when;
    if (audible && !sounding && at - quietFrom >= 0.5) {
      // A sound out of silence is heard whole: in its place, or, after one
      // heard late, as near it as half the rest between them lets it come.
      // (An on at the moment of an off already on the clock, which the
      // game made before it waited, goes on the same sound.)
      const near = asked + Math.max(0, behind - (at - quietFrom) / 2000);
      when = Math.max(near, audio.currentTime);
      behind = when - asked;
      asked = near;
    } else {
      asked += behind;
      when = Math.max(asked, audio.currentTime);
    }
    // Too late for its sample: the page leads by as much more from the next
    // sound on. A tone that waited for the clock to start was not late.
    if (when > asked && !joining) {
      spare += when - asked;
      missed = true;
    }
    if (step !== null) noted(0, step, when);
    noted(hz, at, when);
    if (audible) wave.frequency.setValueAtTime(hz, when);
    gain.gain.setValueAtTime(audible ? volume : 0, when);
    // The rest counts from the moment the silence is heard.
    if (!audible && sounding) {
      resting = setTimeout(stop, rest + (when - audio.currentTime) * 1000);
      quietFrom = at;
    }
    sounding = audible;
  };
  makeAudio();

  // --- The high-score table: a file in the game's own file system, kept in
  // the page's storage. It is read from storage whenever the game opens it
  // and nothing holds it open, so a game in another tab that saved its score
  // meanwhile is seen, as another game's write to the file is, and the
  // game's own merge keeps both; it goes back to storage at every close or
  // rename. Where the page has no storage, or storage refuses a write, the
  // table lasts as long as the page, from one game to the next.
  // Stored as one character a byte; a table of 64 KiB is far too long to
  // spread into one call.
  const textOf = (bytes) => {
    let text = '';
    for (let at = 0; at < bytes.length; at += 0x2000)
      text += String.fromCharCode.apply(null, bytes.subarray(at, at + 0x2000));
    return text;
  };
  const bytesOf = (text) => Uint8Array.from(text, (c) => c.charCodeAt(0) & 0xFF);
  // The native game's bound: whole 12-byte records, at least ten, 64 KiB at most.
  const bound = 65532;
  const fault = (length) =>
    length % 12 !== 0 ? `its ${length} bytes are not whole 12-byte records` :
    length < 120 ? `it holds ${length / 12} records, and a table has at least ten` :
    length > bound ? `it is ${length} bytes long, larger than the 64 KiB a table may be` : '';

  let storage = null;
  try { storage = window.localStorage; storage.getItem(stored); } catch (e) { storage = null; }
  let memory = null;    // the table as this page last had it
  let unsaved = false;  // memory is newer than storage
  let warned = false;
  const readStored = () => {
    if (storage && !unsaved) {
      try { return storage.getItem(stored); } catch (e) { /* as if there were none */ }
    }
    return memory;
  };
  const writeStored = (text) => {
    memory = text;
    if (!storage) return true;
    try {
      if (storage.getItem(stored) !== text) storage.setItem(stored, text);
      unsaved = false;
      return true;
    } catch (e) {
      unsaved = true;
      if (!warned) {
        warned = true;
        say('The browser would not store the high-score table: scores are kept only until this page is closed.');
      }
      return false;
    }
  };
  api.storage = storage ? 'kept' : 'memory';

  const isTable = (path) => typeof path === 'string' && ('/' + path).replace(/\/+/g, '/') === table;
  const keepTable = (FS) => {
    let busy = false;
    const held = () => FS.streams.some((s) => s && isTable(s.path));
    const exists = () => { try { FS.stat(table); return true; } catch (e) { return false; } };
    const load = () => {
      const text = readStored();
      if (text === null) return;
      const bytes = bytesOf(text);
      if (exists()) {
        const now = FS.readFile(table);
        if (now.length === bytes.length && now.every((b, i) => b === bytes[i])) return;
      }
      FS.writeFile(table, bytes);
    };
    const save = () => { if (exists()) writeStored(textOf(FS.readFile(table))); };
    const guarded = (f) => { if (busy) return; busy = true; try { f(); } finally { busy = false; } };
    const { open, close, rename } = FS;
    FS.open = function (path, ...rest) {
      if (isTable(path) && !busy && !held()) guarded(load);
      return open.call(this, path, ...rest);
    };
    FS.close = function (...args) {
      const result = close.apply(this, args);
      guarded(save);
      return result;
    };
    FS.rename = function (...args) {
      const result = rename.apply(this, args);
      guarded(save);
      return result;
    };
    guarded(load);
  };

  // The table out as the native game's file, and in from one.
  const download = (text, name) => {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([bytesOf(text)], { type: 'application/octet-stream' }));
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  };
  $('save').addEventListener('click', (e) => {
    e.currentTarget.blur();
    const text = readStored();
    if (text === null) say('There is no high-score table yet: the first game makes it.');
    else download(text, 'High_Scr.DAT');
  });
  $('load').addEventListener('change', async (e) => {
    const input = e.currentTarget;
    const file = input.files[0];
    input.value = '';
    input.blur();
    if (!file) return;
    const bytes = new Uint8Array(await file.arrayBuffer());
    const wrong = fault(bytes.length);
    if (wrong) { say(`${file.name} is not a high-score table: ${wrong}. The table is as it was.`); return; }
    writeStored(textOf(bytes));
    say(`The high-score table is now the one from ${file.name}, ${bytes.length / 12} records.`);
  });

  // A stored table the game cannot read would end every game at its start
  // with a run-time error: the player chooses first, here.
  let damaged = '';
  const judgeStored = () => {
    const text = readStored();
    damaged = text === null ? '' : fault(text.length);
    if (!damaged) return false;
    api.storage = 'damaged';
    $('damaged-what').textContent = `The high-score table this page keeps is damaged: ${damaged}. ` +
      'The game cannot read it. Keep it aside and the game starts with a new table.';
    $('damaged').hidden = false;
    $('fresh').focus();
    return true;
  };
  $('old').addEventListener('click', () => { const text = readStored(); if (text !== null) download(text, 'High_Scr.DAT'); });
  $('fresh').addEventListener('click', () => {
    const text = readStored();
    let aside = false;
    if (storage && text !== null) {
      try { storage.setItem(`${stored} (damaged, kept aside ${new Date().toISOString()})`, text); aside = true; } catch (e) { /* too big to keep twice */ }
    }
    if (!aside && text !== null) download(text, 'High_Scr.DAT (damaged)');
    try { if (storage) storage.removeItem(stored); } catch (e) { /* then there is none to remove */ }
    memory = null;
    unsaved = false;
    damaged = '';
    api.storage = storage ? 'kept' : 'memory';
    $('damaged').hidden = true;
    if (document.activeElement) document.activeElement.blur();
    newGame();
    starting();
  });

  // --- One game: the wasm instance and the page's side of it. The keys
  // that type nothing are the game's list (special_keys.js), by their place.
  const special = specialKeys;
  let begin = null;  // resolves the game's wait for the first key
  const started = new Promise((r) => { begin = r; });

  const newGame = () => {
    const events = [];
    let wake = null, timer = 0;
    const page = {
      started,
      canvasSize: () => [canvas.width, canvas.height],
      // Only the changed rectangle is copied out of the game's memory: a
      // blink changes one cell.
      blit(bytes, width, height, x, y, w, h) {
        if (width !== canvas.width || height !== canvas.height) return;
        const part = new ImageData(w, h);
        for (let row = 0; row < h; ++row) {
          const from = ((y + row) * width + x) * 4;
          part.data.set(bytes.subarray(from, from + w * 4), row * w * 4);
        }
        context.putImageData(part, x, y);
      },
      cells(bytes, column, row, shown, first, last, text, cursor) {
        api.cells = bytes;
        api.cursor = { column, row, shown: shown !== 0, first, last };
        api.blink = { text: text !== 0, cursor: cursor !== 0 };
        api.frames += 1;
        if (api.state === 'starting') api.state = 'playing';
        // The text waits until the canvas's frame is out: a key's echo is
        // not held up by it.
        if (!rowsDue) {
          rowsDue = true;
          requestAnimationFrame(() => setTimeout(() => { rowsDue = false; showRows(); }));
        }
      },
      // The events only wait here until the game's next look, which takes
      // them all into its one key queue: the rule of what is kept is the
      // queue's, not the page's.
      nextEvent: () => (events.length ? events.shift() : -1),
      took(word) { if (api.keys) api.keys.push(word); },
      push(kind, value) {
        events.push(kind << 24 | value);
        if (wake) wake();
      },
      wait(ms) {
        if (events.length) return Promise.resolve();
        return new Promise((resolve) => {
          wake = () => { wake = null; clearTimeout(timer); resolve(); };
          if (ms >= 0) timer = setTimeout(wake, ms);
        });
      },
      tone,
      ended(code, why) {
        tone(0, performance.now());
        api.exitCode = code;
        api.why = why;
        api.state = 'ended';
        run = null;
        say(`The game has ended (exit code ${code}${why ? ': ' + why.trim() : ''}). ` +
            `Press Enter or ${touch ? 'tap the screen' : 'click'} to play again.`);
      },
    };
    run = page;
    api.exitCode = null;
    api.why = '';
    if (api.state === 'ended') { api.state = 'playing'; say(''); }
    Blackjack({ page, preRun: [(module) => keepTable(module.FS)] });
  };

  // The game starts at once: its sound joins it when the audio clock runs.
  const starting = () => {
    api.state = 'starting';
    if (!warned) say('');
    startAudio();
    begin();
  };

  // Every key, the keyboard's and the page's own, goes to the game this one
  // way, in the order pressed; a key pressed while the game starts waits.
  const press = (kind, value) => {
    if (!run || (api.state !== 'playing' && api.state !== 'starting')) return false;
    run.push(kind, value);
    // Most of the game's sounds answer a key: a stopped clock starts now,
    // not at the tone, and stops again after a rest if none came.
    if (audio && !running && api.sound === 'on') wakeClock().catch(() => {});
    return true;
  };
  const enter = special.indexOf('Enter');

  // The PC's keyboard: the keys that type nothing by name, Alt and Ctrl with
  // a key by the key's place, everything else by the character it types.
  // The browser keeps its own shortcuts (Ctrl with a key, F5, Tab), which
  // the game reads nowhere but where any key will do.
  const browsers = ['Tab', 'F5'];
  const altKey = (code) => {
    let m = /^Key([A-Z])$/.exec(code);
    if (m) return m[1].toLowerCase().charCodeAt(0);
    m = /^Digit([0-9])$/.exec(code);
    if (m) return m[1].charCodeAt(0);
    return { Minus: 45, Equal: 61 }[code] || 0;
  };
  const route = (e) => {
    const ctrl = e.ctrlKey, alt = e.altKey && !e.getModifierState('AltGraph');
    if (alt && e.key === 'Enter') {
      if (document.fullscreenElement) document.exitFullscreen(); else canvas.requestFullscreen();
      return true;
    }
    if (ctrl && (e.code === 'KeyC' || e.key === 'Pause' || e.key === 'Cancel')) return press(5, 0);
    if (browsers.includes(e.key)) return false;
    const at = special.indexOf(e.key);
    if (at >= 0) return press(1, at);
    if (alt && !ctrl) {
      const ch = altKey(e.code);
      return ch ? press(3, ch) : false;
    }
    if (ctrl) return false;
    const points = Array.from(e.key);
    if (points.length !== 1) return false;
    return press(2, points[0].codePointAt(0));
  };
  const gesture = (e) => {
    if (damaged) return false;
    if (api.state === 'waiting') { starting(); return true; }
    if (api.state === 'ended' && (e.type !== 'keydown' || e.key === 'Enter')) { newGame(); return true; }
    return false;
  };
  // The page's own controls take their keys while they have the focus.
  const ours = (target) => target instanceof Element && target.closest('#bar, #damaged');
  window.addEventListener('keydown', (e) => {
    if (ours(e.target)) return;
    if (gesture(e) || route(e)) e.preventDefault();
  });
  canvas.addEventListener('mousedown', (e) => { if (gesture(e)) e.preventDefault(); });

  // --- On a touch screen, keys of the page's own: a tap types the key once,
  // as its key on the PC's keyboard would; a tap on the picture is any key.
  // They never take the focus, so a keyboard plugged in meanwhile goes on
  // typing into the game.
  let touch = false;
  const useTouch = () => {
    if (touch) return;
    touch = true;
    document.body.classList.add('touch');
    if (fit() && run) run.push(6, 0);
  };
  if (navigator.maxTouchPoints > 0 || matchMedia('(any-pointer: coarse)').matches) useTouch();
  window.addEventListener('touchstart', useTouch, { passive: true, capture: true });
  const keys = $('keys');
  const named = { Enter: [1, enter], Backspace: [1, special.indexOf('Backspace')], Esc: [1, special.indexOf('Escape')],
                  Space: [2, 32] };
  keys.addEventListener('mousedown', (e) => e.preventDefault());
  keys.addEventListener('click', (e) => {
    const button = e.target instanceof Element && e.target.closest('button');
    if (!button) return;
    const name = button.textContent;
    if (damaged) return;
    if (api.state === 'waiting') { starting(); return; }
    if (api.state === 'ended') { if (name === 'Enter') newGame(); return; }
    const [kind, value] = named[name] || [2, name.codePointAt(0)];
    press(kind, value);
  });
  canvas.addEventListener('pointerdown', (e) => {
    if (e.pointerType !== 'mouse' && api.state === 'playing') press(2, 32);
  });

  // --- Installed, or opened again without the network: the service worker
  // keeps the page's files. Not from the file system, which needs none.
  if ('serviceWorker' in navigator && /^https?:$/.test(location.protocol))
    navigator.serviceWorker.register('sw.js').catch(() => {});

  api.state = 'waiting';
  const welcome = `Press a key or ${touch ? 'tap the screen' : 'click'} to play.`;
  if (!storage) {
    warned = true;
    say(`${welcome} This browser gives the page no storage: scores are kept only until this page is closed.`);
  } else {
    say(welcome);
  }
  // The game's first open of the table comes before the player could
  // choose: it waits for the choice.
  if (!judgeStored()) newGame();
})();
