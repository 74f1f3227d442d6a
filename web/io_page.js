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

  el: function(id) { return document.getElementById(id); },

  init: function() {
    var self = this;
    this.channel = new MessageChannel();
    this.channel.port1.onmessage = function() {
      var r = self.channelResolve.shift();
      if (r) r();
    };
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
      c.addEventListener('mousemove', function(e) { self.onMouse(self.MOVE, win, e); });
      c.addEventListener('mousedown', function(e) { self.onMouse(self.DOWN, win, e); });
      c.addEventListener('mouseup', function(e) { self.onMouse(self.UP, win, e); });
    });
    document.addEventListener('visibilitychange', function() {
      if (!document.hidden) self.push({type: self.EXPOSE, window: 0});
    });
  },

  // The main canvas fills what the key line below leaves of the window.
  areaSize: function() {
    var box = this.el('io-area');
    return [Math.max(1, box.clientWidth), Math.max(1, box.clientHeight)];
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
    this.push({type: type, window: win, x: e.offsetX | 0, y: e.offsetY | 0,
               buttons: e.buttons & 7, button: type === this.MOVE ? 0 : (bits[e.button] || 0),
               mods: this.modifiers(e)});
  },

  showDialog: function(x, y, w, h, caption) {
    var box = this.el('io-dialog-box');
    var c = this.el('io-dialog');
    this.el('io-dialog-title').textContent = caption;
    if (c.width !== w) c.width = w;
    if (c.height !== h) c.height = h;
    box.style.left = x + 'px';
    box.style.top = y + 'px';
    box.hidden = false;
    this.dialogShown = true;
  },

  hideDialog: function() {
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
    this.events = [];
    this.hideDialog();
    this.el('io-ended').hidden = false;
  }
};
