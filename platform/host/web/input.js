// The page's input, forwarded raw to the session: the keyboard's keys by
// KeyboardEvent.code with their repeat and modifiers, the touch pad's
// buttons as keys, the gamepads' controls, and the focus lost. What a key
// means (a PC key, a hotkey, nothing) the session decides; a key it takes
// is kept from the browser.
'use strict';

const input = (function () {
  const $ = (id) => document.getElementById(id);
  const pad = $('pad');
  let live = false;            // a run with the page's input is on
  let onInput = () => {};      // the page has input for the PC: wake it
  let onFirst = () => {};      // the first key, touch or gamepad button

  // Hands a key to the session; true if it took it.
  function key(code, down, repeat, alt, ctrl) {
    if (!live) return false;
    Module.stringToUTF8(code, Module._page_key_code(), 32);
    const taken = Module._page_key(down ? 1 : 0, repeat ? 1 : 0, alt ? 1 : 0, ctrl ? 1 : 0) !== 0;
    if (taken) onInput();
    return taken;
  }

  addEventListener('keydown', (e) => {
    onFirst('keyboard');
    if (key(e.code, true, e.repeat, e.altKey, e.ctrlKey)) e.preventDefault();
  });
  addEventListener('keyup', (e) => {
    if (key(e.code, false, false, e.altKey, e.ctrlKey)) e.preventDefault();
  });

  function focusLost() {
    for (const button of touches.values()) button.classList.remove('held');
    touches.clear();
    padsSent.clear();
    if (live) Module._page_focus_lost();
    onInput();
  }
  addEventListener('blur', () => {
    focused = false;
    focusLost();
  });
  addEventListener('focus', () => {
    focused = true;
    pollPads();
  });
  document.addEventListener('visibilitychange', () => { if (document.hidden) focusLost(); });

  // --- the touch pad -------------------------------------------------------

  // A button is a held key while a finger (or the mouse) is on it: until it
  // lifts or slides off. Each finger holds its own button.
  const touches = new Map();  // pointer -> pad button it holds
  pad.addEventListener('pointerdown', (e) => {
    const button = e.target.closest('button');
    if (!button) return;
    e.preventDefault();
    onFirst('touch');
    // A touch is captured by the element it began on; without that, sliding off is seen.
    if (button.hasPointerCapture(e.pointerId)) button.releasePointerCapture(e.pointerId);
    const already = [...touches.values()].includes(button);
    touches.set(e.pointerId, button);
    button.classList.add('held');
    if (!already) key(button.dataset.code, true, false, false, false);
  });
  function lift(e) {
    const button = touches.get(e.pointerId);
    if (!button) return;
    touches.delete(e.pointerId);
    if ([...touches.values()].includes(button)) return;
    button.classList.remove('held');
    key(button.dataset.code, false, false, false, false);
  }
  pad.addEventListener('pointerup', lift);
  pad.addEventListener('pointercancel', lift);
  pad.addEventListener('pointerout', (e) => { if (touches.get(e.pointerId) === e.target) lift(e); });
  pad.addEventListener('contextmenu', (e) => e.preventDefault());

  // --- game controllers ----------------------------------------------------

  // Gamepads in the standard layout (the one the browser knows the buttons
  // of), looked at once an animation frame while one is connected and the
  // page has the focus; nothing looks while none is. A change of one's
  // buttons or left stick goes to the session.
  const kPadButtons = 17;
  const padsSent = new Map();  // gamepad index -> the controls last passed on
  let focused = true;
  let padFrame = 0;            // the animation frame asked for, if any

  function padControls(gamepad) {
    let buttons = 0;
    for (let b = 0; b < Math.min(kPadButtons, gamepad.buttons.length); ++b) {
      if (gamepad.buttons[b].pressed) buttons |= 1 << b;
    }
    return { buttons: buttons, x: gamepad.axes[0] || 0, y: gamepad.axes[1] || 0 };
  }

  function padGone(index) {
    padsSent.delete(index);
    if (live) Module._page_pad_gone(index);
    onInput();
  }

  function pollPads() {
    cancelAnimationFrame(padFrame);
    padFrame = 0;
    if (!live || !focused || !navigator.getGamepads) return;
    const seen = new Set();
    for (const gamepad of navigator.getGamepads()) {
      if (!gamepad || !gamepad.connected || gamepad.mapping !== 'standard') continue;
      seen.add(gamepad.index);
      const now = padControls(gamepad), sent = padsSent.get(gamepad.index);
      if (sent && sent.buttons === now.buttons && sent.x === now.x && sent.y === now.y) continue;
      padsSent.set(gamepad.index, now);
      if (now.buttons) onFirst('gamepad');
      Module._page_pad(gamepad.index, now.buttons, now.x, now.y);
      onInput();
    }
    for (const index of [...padsSent.keys()]) if (!seen.has(index)) padGone(index);
    if (seen.size) padFrame = requestAnimationFrame(pollPads);
  }
  addEventListener('gamepadconnected', pollPads);
  addEventListener('gamepaddisconnected', (e) => { if (e.gamepad) padGone(e.gamepad.index); });

  return {
    // A live run begins (the gamepads held already count) or ends.
    setLive: function (on) {
      live = on;
      if (on) {
        pollPads();
      } else {
        for (const button of touches.values()) button.classList.remove('held');
        touches.clear();
        padsSent.clear();
      }
    },
    onInput: function (f) { onInput = f; },
    onFirst: function (f) { onFirst = f; },
    key: key,
  };
})();
