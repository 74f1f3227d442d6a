// The page side of the web backend (web/web_backend.cpp): input events, waiting, presenting,
// messages. Runs inside the program's module; index.html holds the elements it uses.
var IoWeb = {
  events: [],          // input waiting for PollEvent, oldest first
  wake: null,          // ends the current wait of the program
  frameWanted: false,  // an animation frame has come since the last present
  frameRequested: false,
  clientW: 0,
  clientH: 0,
  dialogShown: false,
  ended: false,
  channel: null,
  channelResolve: [],

  // Event types and bits as kernel/backend.h numbers them.
  KEY: 0, TEXT: 1, MOVE: 2, DOWN: 3, UP: 4, QUIT: 5, EXPOSE: 6, RESIZE: 7,

  // The texts of the touch controls, the link and the zoom, in one place.
  texts: {
    keysLabel: ioTr('Tasten des Laufs'),
    fullscreen: ioTr('Vollbild'), fullscreenAria: ioTr('Vollbild ein oder aus'),
    copyLink: ioTr('Link kopieren'), copyLinkAria: ioTr('Link mit den Antworten dieses Laufs kopieren'),
    linkCopied: ioTr('Der Link ist kopiert. Er startet einen Lauf mit denselben Antworten:'),
    linkToCopy: ioTr('Diesen Link markieren und kopieren. Er startet einen Lauf mit denselben Antworten:'),
    linkFromDisk: ioTr('Die Seite ist als Datei geöffnet: Der Link startet den Lauf nur mit derselben Datei an derselben Stelle, also auf diesem Rechner. Für andere Rechner die Datei mitgeben und den Link dort neu kopieren.'),
    linkNotYet: ioTr('Erst die Fragen beantworten: Der Link gibt die Antworten eines Laufs weiter.'),
    close: ioTr('Schließen'),
    answer: ioTr('Antwort'),
    badZoom: function(v) { return ioTr('„zoom=%1“ ist unbrauchbar (erlaubt: 1, 2, 3 oder 4). Das Bild wird nicht vergrößert.').replace('%1', v); }
  },
  // A button per key of a run: KeyboardEvent.key, what it shows, what a screen reader says;
  // the program puts them here from its key table (web_main.cpp) before it starts the page.
  keyButtons: [],
  zoom: 1,             // the page shows the program's pixels this many times enlarged (zoom=N)
  linkQuery: '',       // set by the program's io_make_link
  field: null,         // the dialog's text field, for on-screen keyboards
  pointerTouch: false, // the last pointer on a canvas was a finger (or a pen), not a mouse
  kFieldRest: ' ',     // what the field holds between inputs: a deletion shows as a Backspace

  el: function(id) { return document.getElementById(id); },

  // The program's clock. A page that is not cross-origin isolated (Io.html from disk, any
  // server without COOP and COEP) reads performance.now() only in steps of 100 µs in
  // Chromium: a wait of 1 ms, which ends when the clock shows more than 1 ms, then lasts
  // 1.05 ms on average, and a run at the shortest frame delay loses 5 % of its steps. While
  // the program spins on the clock (every wait ends so) the time within a step of the clock
  // is told by the readings since the step began, at the rate of the last steps spun
  // through. The time given never goes back and stays within that one step.
  clock: {
    fine: false,   // a cross-origin isolated page: performance.now() as it is
    grain: Infinity, // the smallest change of performance.now() seen, in ms
    raw: -1,       // the current reading of performance.now()
    calls: 0,      // readings while spinning since the reference
    ref: 0,        // the reference: ms after the clock showed raw (estimated, unless atEdge)
    atEdge: false, // the reference is the moment the clock changed, seen while spinning
    entered: 0.5,  // where in its step a reading after work falls, on average (0 to 1)
    rate: 0,       // readings in a step spun through, on average
    last: 0        // the last time given: never less
  },

  // The time in ms; spun: since the last reading the program did nothing but spin on the clock.
  now: function(spun) {
    var raw = performance.now(), k = this.clock;
    if (k.fine) return raw;
    if (raw !== k.raw) {
      if (k.raw >= 0 && raw > k.raw) k.grain = Math.min(k.grain, raw - k.raw);
      // Spinning into the change: the step began now. What the readings since the reference
      // counted teaches the rate (from a change) or where a reading after work falls.
      var edge = spun && raw - k.raw < 1.5 * k.grain;
      if (edge && k.atEdge) k.rate = k.rate ? 0.9 * k.rate + 0.1 * k.calls : k.calls;
      else if (edge && k.rate) k.entered = 0.9 * k.entered + 0.1 * Math.max(0, 1 - (k.calls + 1) / k.rate);
      k.raw = raw;
      k.calls = 0;
      k.atEdge = edge;
      k.ref = edge ? 0 : k.entered * k.grain;
    } else if (spun) {
      ++k.calls;
    } else {
      // After work within the same step: as a reading after work falls, and never earlier
      // than the last time given.
      k.ref = Math.max(k.last - raw, k.entered * k.grain);
      k.calls = 0;
      k.atEdge = false;
    }
    // A clock in steps finer than 20 µs is taken as it is; so is one coarser than 250 µs
    // (Firefox's 1 ms), whose steps a run rarely spins through from end to end.
    if (!(k.grain >= 0.02 && k.grain <= 0.25)) return raw;
    var t = raw + Math.min(k.ref + (k.rate ? k.calls * k.grain / k.rate : 0), 0.99 * k.grain);
    if (t < k.last) t = k.last;
    k.last = t;
    return t;
  },

  init: function() {
    var self = this;
    this.clock.fine = !!window.crossOriginIsolated;
    this.channel = new MessageChannel();
    this.channel.port1.onmessage = function() {
      var r = self.channelResolve.shift();
      if (r) r();
    };
    this.initZoom();
    this.initControls();
    var area = this.areaSize();
    this.clientW = area[0];
    this.clientH = area[1];
    window.addEventListener('keydown', function(e) { self.onKey(e); });
    window.addEventListener('resize', function() {
      var a = self.areaSize();
      if (a[0] !== self.clientW || a[1] !== self.clientH) {
        self.push({type: self.RESIZE, window: 0, x: a[0], y: a[1]});
      }
    });
    ['io-main', 'io-dialog'].forEach(function(id, win) {
      var c = self.el(id);
      c.addEventListener('contextmenu', function(e) { e.preventDefault(); });
      // The mouse events a tap brings follow its pointer events: they tell a finger.
      ['pointerdown', 'pointermove'].forEach(function(type) {
        c.addEventListener(type, function(e) { self.pointerTouch = e.pointerType !== 'mouse'; });
      });
      c.addEventListener('mousemove', function(e) { self.onMouse(self.MOVE, win, e); });
      c.addEventListener('mousedown', function(e) { self.onMouse(self.DOWN, win, e); });
      c.addEventListener('mouseup', function(e) { self.onMouse(self.UP, win, e); });
    });
    document.addEventListener('visibilitychange', function() {
      if (!document.hidden) self.push({type: self.EXPOSE, window: 0});
    });
  },

  // The main canvas fills what the buttons below leave of the window, in program pixels.
  areaSize: function() {
    var box = this.el('io-area');
    return [Math.max(1, Math.floor(box.clientWidth / this.zoom)),
            Math.max(1, Math.floor(box.clientHeight / this.zoom))];
  },

  initZoom: function() {
    var z = new URLSearchParams(location.search).get('zoom');
    if (z === null) return;
    if (/^[1-4]$/.test(z)) this.zoom = Number(z);
    else this.showError('Io', this.texts.badZoom(z));
  },

  setClientSize: function(w, h) {
    this.clientW = w;
    this.clientH = h;
    var c = this.el('io-main');
    if (c.width !== w) c.width = w;
    if (c.height !== h) c.height = h;
    if (this.zoom !== 1) {
      c.style.width = w * this.zoom + 'px';
      c.style.height = h * this.zoom + 'px';
    }
  },

  // A tap or a click on a control; never the focus, so Space and Enter stay the program's.
  onTap: function(button, action) {
    button.tabIndex = -1;
    button.addEventListener('pointerdown', function(e) {
      if (e.button !== 0) return;
      e.preventDefault();
      action();
    });
    button.addEventListener('mousedown', function(e) { e.preventDefault(); });
    // A screen reader's or the keyboard's activation comes without a pointer.
    button.addEventListener('click', function(e) { if (e.detail === 0) action(); });
  },

  // The row of buttons below the picture, the full-screen and copy-link buttons, and the
  // dialog's text field that brings up a tablet's keyboard.
  initControls: function() {
    var self = this, t = this.texts, bar = this.el('io-keys');
    bar.textContent = '';
    bar.setAttribute('role', 'toolbar');
    bar.setAttribute('aria-label', t.keysLabel);
    var make = function(label, aria) {
      var b = document.createElement('button');
      b.type = 'button';
      b.textContent = label;
      b.setAttribute('aria-label', aria);
      bar.append(b);
      return b;
    };
    this.keyButtons.forEach(function(k) {
      var b = make(k[1], k[2]);
      b.dataset.key = k[0];
      self.onTap(b, function() { self.pressKey(k[0]); });
    });
    var full = make(t.fullscreen, t.fullscreenAria);
    full.className = 'io-tool';
    full.id = 'io-fullscreen';
    if (!document.fullscreenEnabled) full.hidden = true;
    this.onTap(full, function() {
      if (document.fullscreenElement) document.exitFullscreen();
      else document.documentElement.requestFullscreen().catch(function() {});
    });
    var link = make(t.copyLink, t.copyLinkAria);
    link.className = 'io-tool';
    link.id = 'io-copy-link';
    link.disabled = true;
    link.title = t.linkNotYet;
    this.linkButton = link;
    this.onTap(link, function() { self.copyLink(); });

    var box = this.el('io-dialog-box');
    var form = document.createElement('form');
    form.id = 'io-dialog-form';
    var field = this.field = document.createElement('input');
    field.id = 'io-dialog-input';
    field.type = 'text';
    field.value = this.kFieldRest;
    field.setAttribute('aria-label', t.answer);
    ['autocomplete', 'autocorrect', 'autocapitalize'].forEach(function(a) { field.setAttribute(a, 'off'); });
    field.spellcheck = false;
    form.append(field);
    // Beside the dialog, not in it: hidden between two questions, it would lose the focus and
    // the tablet its keyboard.
    this.el('io-area').append(form);
    // A tap focuses the field (again at its click: some tablets show their keyboard only
    // then); the mouse events a tap brings must not take the focus away again.
    var touched = false;
    box.addEventListener('pointerdown', function(e) {
      touched = e.pointerType !== 'mouse';
      if (touched) field.focus({preventScroll: true});
    });
    box.addEventListener('mousedown', function(e) {
      if (document.activeElement === field) e.preventDefault();
    });
    box.addEventListener('click', function() {
      if (touched) field.focus({preventScroll: true});
    });
    form.addEventListener('submit', function(e) {
      e.preventDefault();
      self.push({type: self.KEY, window: self.dialogShown ? 1 : 0, key: 0x0D, mods: 0});
    });
    field.addEventListener('input', function(e) { if (!e.isComposing) self.onFieldInput(); });
    field.addEventListener('compositionend', function() { self.onFieldInput(); });
    field.addEventListener('keydown', function(e) { self.onFieldKey(e); });
  },

  // What the on-screen keyboard typed or deleted, as the dialog's own keys.
  onFieldInput: function() {
    var f = this.field, rest = this.kFieldRest, v = f.value, win = this.dialogShown ? 1 : 0;
    if (v === rest) return;
    if (v.indexOf(rest) === 0) {
      var self = this;
      Array.from(v.slice(rest.length)).forEach(function(ch) {
        if (ch === '\n' || ch === '\r') self.push({type: self.KEY, window: win, key: 0x0D, mods: 0});
        else self.push({type: self.TEXT, window: win, text: ch});
      });
    } else if (v === '') {
      this.push({type: this.KEY, window: win, key: 0x08, mods: 0});
    }
    f.value = rest;
    f.setSelectionRange(rest.length, rest.length);
  },

  // A real keyboard while the field has the focus: characters come as input, the rest as keys.
  onFieldKey: function(e) {
    e.stopPropagation();
    if (this.ended) return;
    if (e.key === 'Enter') {
      e.preventDefault();
      this.push({type: this.KEY, window: this.dialogShown ? 1 : 0, key: 0x0D, mods: this.modifiers(e)});
      return;
    }
    var plain = Array.from(e.key).length === 1 && !e.ctrlKey && !e.altKey && !e.metaKey;
    if (plain || e.key === 'Backspace' || e.key === 'Unidentified' || e.key === 'Process' || e.isComposing) return;
    this.onKey(e);
  },

  // A button's key: the same events as the key on a keyboard.
  pressKey: function(key) {
    this.onKey({key: key, code: '', shiftKey: false, ctrlKey: false, altKey: false, metaKey: false,
                getModifierState: function() { return false; }, preventDefault: function() {}});
  },

  // The copy-link button takes taps once a run goes: its answers given, no question open.
  updateLink: function() {
    var b = this.linkButton;
    if (!b) return;
    var ready = !this.ended && !this.dialogShown && !!window.Module && !!Module._io_run_going &&
                Module._io_run_going() !== 0;
    if (b.disabled === ready) {
      b.disabled = !ready;
      b.title = ready ? '' : this.texts.linkNotYet;
    }
  },

  // A link with the answers of the run in progress, copied, and shown for copying by hand.
  // It keeps the page's language and zoom.
  copyLink: function() {
    this.updateLink();
    if (!window.Module || !Module._io_make_link || this.linkButton.disabled) return;
    Module._io_make_link();
    var lang = new URLSearchParams(location.search).get('lang');
    var url = location.href.replace(/[?#].*$/, '') + '?' + this.linkQuery + (this.zoom !== 1 ? '&zoom=' + this.zoom : '') +
              (lang !== null ? '&lang=' + encodeURIComponent(lang) : '');
    var t = this.texts, old = this.el('io-link-box');
    if (old) old.remove();
    var box = document.createElement('div');
    box.id = 'io-link-box';
    box.className = 'io-error';
    var text = document.createElement('p');
    var shown = document.createElement('input');
    shown.readOnly = true;
    shown.value = url;
    var close = document.createElement('button');
    close.type = 'button';
    close.textContent = t.close;
    close.addEventListener('click', function() { box.remove(); });
    shown.addEventListener('keydown', function(e) { e.stopPropagation(); });
    box.append(text, shown);
    if (location.protocol === 'file:') {
      var disk = document.createElement('p');
      disk.id = 'io-link-disk';
      disk.textContent = t.linkFromDisk;
      box.append(disk);
    }
    box.append(close);
    this.el('io-errors').append(box);
    var byHand = function() {
      text.textContent = t.linkToCopy;
      shown.focus();
      shown.select();
    };
    text.textContent = t.linkCopied;
    if (navigator.clipboard && navigator.clipboard.writeText) navigator.clipboard.writeText(url).catch(byHand);
    else byHand();
  },

  push: function(e) {
    if (this.ended) return;
    this.events.push(e);
    this.wakeUp();
  },

  wakeUp: function() {
    var w = this.wake;
    this.wake = null;
    if (w) w();
  },

  // A yield that the browser's timer clamp does not slow down.
  yieldNow: function() {
    var self = this;
    return new Promise(function(resolve) {
      self.channelResolve.push(resolve);
      self.channel.port2.postMessage(0);
    });
  },

  sleep: function(ms) {
    if (ms <= 0) return this.yieldNow();
    return new Promise(function(resolve) { setTimeout(resolve, ms); });
  },

  // Until input comes, an animation frame wants a present, or ms have passed.
  waitEvent: function(ms) {
    var self = this;
    if (this.events.length || (this.frameWanted && this.hasPending)) return Promise.resolve();
    return new Promise(function(resolve) {
      var timer = 0;
      var done = function() {
        if (timer) clearTimeout(timer);
        if (self.wake === done) self.wake = null;
        resolve();
      };
      self.wake = done;
      if (ms < 1) self.yieldNow().then(done);
      else timer = setTimeout(done, ms);
    });
  },

  hasPending: false,

  // Asks for the next animation frame, once.
  requestFrame: function() {
    var self = this;
    this.hasPending = true;
    if (this.frameRequested) return;
    this.frameRequested = true;
    requestAnimationFrame(function() {
      self.frameRequested = false;
      self.frameWanted = true;
      self.wakeUp();
    });
  },

  put: function(id, ptr, x, y, w, h) {
    if (id === 'io-main') this.updateLink();
    var c = this.el(id);
    var data = new Uint8ClampedArray(HEAPU8.buffer, ptr, w * h * 4);
    c.getContext('2d').putImageData(new ImageData(data, w, h), x, y);
  },

  // Windows virtual-key code of a key event, 0 for keys the program does not know.
  virtualKey: function(e) {
    var named = {
      Enter: 0x0D, Escape: 0x1B, Backspace: 0x08, Tab: 0x09, ' ': 0x20,
      ArrowLeft: 0x25, ArrowUp: 0x26, ArrowRight: 0x27, ArrowDown: 0x28,
      Home: 0x24, End: 0x23, PageUp: 0x21, PageDown: 0x22, Insert: 0x2D, Delete: 0x2E,
      Shift: 0x10, Control: 0x11, Alt: 0x12, AltGraph: 0x12
    };
    var code = e.code || '';
    if (code.indexOf('Numpad') === 0) {
      var pad = {NumpadAdd: 0x6B, NumpadSubtract: 0x6D, NumpadMultiply: 0x6A,
                 NumpadDivide: 0x6F, NumpadEnter: 0x0D};
      if (code in pad) return pad[code];
      if (/^[0-9]$/.test(e.key)) return 0x60 + Number(e.key);
      if (e.key === ',' || e.key === '.') return 0x6E;
    }
    if (e.key in named) return named[e.key];
    var f = /^F([0-9]{1,2})$/.exec(e.key);
    if (f && Number(f[1]) >= 1 && Number(f[1]) <= 12) return 0x70 + Number(f[1]) - 1;
    if (e.key.length === 1) {
      var up = e.key.toUpperCase();
      if (up >= 'A' && up <= 'Z') return up.charCodeAt(0);
      if (up >= '0' && up <= '9') return up.charCodeAt(0);
    }
    // Shifted or composed characters: the key's place on the board.
    var m = /^(?:Key([A-Z])|Digit([0-9]))$/.exec(code);
    if (m) return (m[1] || m[2]).charCodeAt(0);
    return 0;
  },

  modifiers: function(e) {
    return (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0);
  },

  onKey: function(e) {
    if (this.ended) return;
    // Keys the browser itself needs: reload, full screen, developer tools.
    if (e.key === 'F5' || e.key === 'F11' || e.key === 'F12') return;
    if ((e.ctrlKey || e.metaKey) && !e.altKey && /^[rRlLtTwWnN+\-0]$/.test(e.key)) return;
    var win = this.dialogShown ? 1 : 0;
    var mods = this.modifiers(e);
    var vk = this.virtualKey(e);
    var used = false;
    if (vk) {
      this.push({type: this.KEY, window: win, key: vk, mods: mods});
      used = true;
    }
    // A typed character, as a desktop's text input gives it: none with Ctrl or a lone Alt
    // (AltGr types), none for dead keys.
    var altGr = e.getModifierState && e.getModifierState('AltGraph');
    var chars = Array.from(e.key);
    if (chars.length === 1 && e.key !== 'Dead' && (altGr || (!e.ctrlKey && !e.altKey && !e.metaKey))) {
      this.push({type: this.TEXT, window: win, text: e.key});
      used = true;
    }
    if (used) e.preventDefault();
  },

  onMouse: function(type, win, e) {
    if (type !== this.MOVE) e.preventDefault();
    var bits = {0: 1, 1: 4, 2: 2};
    var x = e.offsetX, y = e.offsetY;
    if (this.zoom !== 1) {
      var r = e.target.getBoundingClientRect();
      x = Math.floor((e.clientX - r.left) * e.target.width / r.width);
      y = Math.floor((e.clientY - r.top) * e.target.height / r.height);
    }
    this.push({type: type, window: win, x: x | 0, y: y | 0,
               buttons: e.buttons & 7, button: type === this.MOVE ? 0 : (bits[e.button] || 0),
               mods: this.modifiers(e), touch: this.pointerTouch});
  },

  showDialog: function(x, y, w, h, caption) {
    var box = this.el('io-dialog-box');
    var c = this.el('io-dialog');
    this.el('io-dialog-title').textContent = caption;
    if (c.width !== w) c.width = w;
    if (c.height !== h) c.height = h;
    box.style.left = x * this.zoom + 'px';
    box.style.top = y * this.zoom + 'px';
    if (this.zoom !== 1) box.style.transform = 'scale(' + this.zoom + ')';
    box.hidden = false;
    if (this.linkButton) this.linkButton.disabled = true;
    var form = this.el('io-dialog-form');
    if (form) {
      form.style.left = box.style.left;
      form.style.top = box.style.top;
    }
    this.dialogShown = true;
  },

  hideDialog: function() {
    var self = this;
    // The next question follows at once: the field keeps the focus, the tablet its keyboard.
    setTimeout(function() {
      if (!self.dialogShown && self.field && document.activeElement === self.field) self.field.blur();
    }, 500);
    this.el('io-dialog-box').hidden = true;
    this.dialogShown = false;
  },

  // An error box the user closes; the program runs on meanwhile.
  showError: function(title, message) {
    var box = document.createElement('div');
    box.className = 'io-error';
    box.setAttribute('role', 'alertdialog');
    var head = document.createElement('div');
    head.className = 'io-error-title';
    head.textContent = title;
    var text = document.createElement('p');
    text.textContent = message;
    var ok = document.createElement('button');
    ok.type = 'button';
    ok.textContent = ioTr('OK');
    ok.tabIndex = -1;
    ok.addEventListener('click', function() { box.remove(); });
    box.append(head, text, ok);
    this.el('io-errors').append(box);
  },

  // Offers a file the program wrote as a download.
  download: function(name, ptr, size) {
    var bytes = HEAPU8.slice(ptr, ptr + size);
    var url = URL.createObjectURL(new Blob([bytes], {type: 'image/gif'}));
    var a = document.createElement('a');
    a.href = url;
    a.download = name;
    document.body.append(a);
    a.click();
    a.remove();
    setTimeout(function() { URL.revokeObjectURL(url); }, 60000);
  },

  end: function() {
    this.ended = true;
    if (this.linkButton) this.linkButton.disabled = true;
    this.events = [];
    this.hideDialog();
    this.el('io-ended').hidden = false;
  }
};
