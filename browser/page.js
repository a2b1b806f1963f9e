// SPDX-License-Identifier: GPL-2.0-or-later
// The page around the game: the first key that lets it sound, the keys the
// game takes, the canvas it draws on, the speaker on the audio clock, the
// high-score table kept in the page's storage, and the end with a new game.
//
// window.blackjack, for tests and anyone else who reads the screen:
//   state      'loading', 'waiting' (for the first key), 'starting',
//              'playing' or 'ended'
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
//   tones      null; set it to an array and every change of the speaker is
//              noted in it as { hz, at, audio, rendered }: the pitch (0 for
//              silence), the game's moment on the performance clock (ms),
//              the audio clock's moment it was put at and the audio clock
//              when it was made (s; null without sound)
//   text(row)  the row's characters as a string (code page 437 as Unicode)
//   playAgain() a new game, as the player's key after the end starts one
'use strict';
(() => {
  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d', { alpha: false });
  const note = document.getElementById('note');
  const table = '/High_Scr.DAT';
  const stored = 'blackjack High_Scr.DAT';

  // Code page 437 as Unicode, for text(row).
  const cp437 = Array.from(
    '\u0000☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼ !"#$%&\'()*+,-./0123456789:;<=>?' +
    '@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~⌂' +
    'ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐' +
    '└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0');

  const api = {
    state: 'loading',
    cells: new Uint8Array(4000),
    cursor: { column: 0, row: 0, shown: false, first: 13, last: 14 },
    blink: { text: true, cursor: true },
    frames: 0,
    exitCode: null,
    why: '',
    sound: 'off',
    tones: null,
    text(row) {
      let s = '';
      for (let column = 0; column < 80; ++column) s += cp437[this.cells[(row * 80 + column) * 2]];
      return s;
    },
    playAgain() { if (api.state === 'ended') newGame(); },
  };
  window.blackjack = api;

  const say = (text) => { note.innerHTML = ''; if (text) { const s = document.createElement('span'); s.textContent = text; note.append(s); } };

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
  // puts them on the audio clock, far enough ahead of what it has rendered
  // that a change finds its sample unplayed even when the game's timer woke
  // late (the game keeps to its schedule up to 25 ms late, and the audio
  // clock moves a buffer at a time). A running clock costs a few per cent of
  // a core even in silence, so, as the native speaker stops its device, it
  // is stopped once a silence has lasted `rest` and started again by the
  // next tone. The offset is taken at that tone, never inside a sound: every
  // change keeps its distance from the others to the sample, and the clocks
  // cannot drift apart.
  const volume = 0.18;
  const lead = 0.04;
  const rest = 750;  // ms
  let audio = null, wave = null, gain = null, offset = null, sounding = false, resting = 0;
  const stop = () => {
    resting = 0;
    offset = null;
    audio.suspend().catch(() => {});
  };
  const startAudio = async () => {
    try {
      audio = new AudioContext({ latencyHint: 'interactive' });
      wave = new OscillatorNode(audio, { type: 'square', frequency: 440 });
      gain = new GainNode(audio, { gain: 0 });
      wave.connect(gain).connect(audio.destination);
      wave.start();
      audio.resume();
      // The clock may stand still for a while after it starts; the game
      // waits for it, but not for ever: without a device it never moves.
      const given = performance.now();
      while (audio.currentTime === 0 && performance.now() - given < 2000)
        await new Promise((r) => setTimeout(r, 10));
      if (audio.currentTime === 0) throw new Error('the audio clock does not run');
      resting = setTimeout(stop, rest);
      api.sound = 'on';
    } catch (e) {
      if (audio) audio.close();
      audio = null;
      api.sound = 'off';
    }
  };
  // `at` is the game's moment in ms on the performance clock.
  const tone = (hz, at) => {
    if (!audio) {
      if (api.tones) api.tones.push({ hz, at, audio: null, rendered: null });
      return;
    }
    // What the card cannot play is silence, as from the PC's speaker.
    const audible = hz > 0 && hz < audio.sampleRate / 2;
    if (audible) {
      clearTimeout(resting);
      resting = 0;
      if (offset === null) {
        audio.resume().catch(() => {});
        offset = audio.currentTime - performance.now() / 1000 + lead;
      }
    }
    const when = offset === null ? audio.currentTime : Math.max(at / 1000 + offset, audio.currentTime);
    if (api.tones) api.tones.push({ hz, at, audio: when, rendered: audio.currentTime });
    if (audible) wave.frequency.setValueAtTime(hz, when);
    gain.gain.setValueAtTime(audible ? volume : 0, when);
    // The rest counts from the moment the silence is heard.
    if (!audible && sounding) resting = setTimeout(stop, rest + (when - audio.currentTime) * 1000);
    sounding = audible;
  };

  // --- The high-score table: a file in the game's own file system, kept in
  // the page's storage. It is read from storage whenever the game opens it
  // and nothing holds it open, so a game in another tab that saved its score
  // meanwhile is seen, as another game's write to the file is, and the
  // game's own merge keeps both; it goes back to storage at every close or
  // rename.
  const isTable = (path) => typeof path === 'string' && ('/' + path).replace(/\/+/g, '/') === table;
  const keepTable = (FS) => {
    let busy = false;
    const held = () => FS.streams.some((s) => s && isTable(s.path));
    const exists = () => { try { FS.stat(table); return true; } catch (e) { return false; } };
    const load = () => {
      let text = null;
      try { text = localStorage.getItem(stored); } catch (e) { return; }
      if (text === null) return;
      const bytes = Uint8Array.from(text, (c) => c.charCodeAt(0));
      if (exists()) {
        const now = FS.readFile(table);
        if (now.length === bytes.length && now.every((b, i) => b === bytes[i])) return;
      }
      FS.writeFile(table, bytes);
    };
    const save = () => {
      if (!exists()) return;
      const text = String.fromCharCode(...FS.readFile(table));
      try { if (localStorage.getItem(stored) !== text) localStorage.setItem(stored, text); } catch (e) { /* kept for this game only */ }
    };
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

  // --- One game: the wasm instance and the page's side of it.
  const special = ['Enter', 'Escape', 'Backspace', 'Tab', 'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight',
                   'Home', 'End', 'PageUp', 'PageDown', 'Insert', 'Delete',
                   'F1', 'F2', 'F3', 'F4', 'F5', 'F6', 'F7', 'F8', 'F9', 'F10'];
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
      },
      nextEvent: () => (events.length ? events.shift() : -1),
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
            'Press Enter or click to play again.');
      },
    };
    run = page;
    api.exitCode = null;
    api.why = '';
    if (api.state === 'ended') { api.state = 'playing'; say(''); }
    Blackjack({ page, preRun: [(module) => keepTable(module.FS)] });
  };

  const starting = async () => {
    api.state = 'starting';
    say('');
    await startAudio();
    api.state = 'playing';
    begin();
  };

  // The PC's keyboard: the keys that type nothing by name, Alt and Ctrl with
  // a key by the key's place, everything else by the character it types.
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
    if (ctrl && (e.code === 'KeyC' || e.key === 'Pause' || e.key === 'Cancel')) return run.push(5, 0), true;
    const at = special.indexOf(e.key);
    if (at >= 0) return run.push(1, at), true;
    if (alt && !ctrl) {
      const ch = altKey(e.code);
      return ch ? (run.push(3, ch), true) : false;
    }
    if (ctrl && !alt) {
      const m = /^Key([A-Z])$/.exec(e.code);
      return m ? (run.push(4, m[1].toLowerCase().charCodeAt(0)), true) : false;
    }
    const points = Array.from(e.key);
    if (points.length !== 1) return false;
    run.push(2, points[0].codePointAt(0));
    return true;
  };
  const gesture = (e) => {
    if (api.state === 'waiting') { starting(); return true; }
    if (api.state === 'ended' && (e.type !== 'keydown' || e.key === 'Enter')) { newGame(); return true; }
    return false;
  };
  window.addEventListener('keydown', (e) => {
    if (gesture(e) || (run && api.state === 'playing' && route(e))) e.preventDefault();
  });
  canvas.addEventListener('mousedown', (e) => { if (gesture(e)) e.preventDefault(); });

  api.state = 'waiting';
  say('Press a key or click to play.');
  newGame();
})();
