// The page's input, forwarded raw to the session: the keyboard's keys by
// KeyboardEvent.code with their repeat and modifiers, the touch pad's
// buttons as keys, the gamepads' controls, and the focus lost. What a key
// means (a PC key, a hotkey, one of the browser's own shortcuts, nothing)
// the session decides; a key it takes is kept from the browser.
//
// The keyboard is the PC's unless the focus is on one of the page's controls
// (a button of the toolbar or the end screen): there keys are the control's,
// and Tab and Shift+Tab move among them. F6 moves the focus between the PC's
// screen and the toolbar, as browsers move between their panes with it; Esc
// on a control gives the keyboard back to the PC.
'use strict';

const input = (function () {
  const $ = (id) => document.getElementById(id);
  const pad = $('pad'), view = $('view');
  let live = false;            // a run with the page's input is on
  let onInput = () => {};      // the page has input for the PC: wake it
  let onFirst = () => {};      // the first key, touch or gamepad button
  let escapeLocked = false;    // in full screen, Esc is the page's (the Keyboard Lock API)

  // Hands a key to the session; true if it keeps the key from the browser.
  // `e`: the keyboard event, for its Command key and its text.
  function key(code, down, repeat, alt, ctrl, e) {
    if (!live) return false;
    Module.stringToUTF8(code, Module._page_key_code(), 32);
    Module.stringToUTF8(e ? e.key || '' : '', Module._page_key_text(), 32);
    const taken = Module._page_key(down ? 1 : 0, repeat ? 1 : 0, alt ? 1 : 0, ctrl ? 1 : 0,
                                   e && e.metaKey ? 1 : 0) !== 0;
    onInput();  // the PC sees the browser's shortcuts too
    return taken;
  }

  // A control of the page has the focus (the touch pad's buttons are the PC's keys, not controls).
  const onControl = (target) => target instanceof Element && !pad.contains(target) &&
    target.closest('button, a[href], input, select, textarea') !== null;

  // F6, and Esc on a control: the focus to the toolbar's first button or back to the PC's screen.
  function moveFocus(e) {
    const control = onControl(e.target);
    const f6 = e.code === 'F6' && !e.altKey && !e.ctrlKey && !e.metaKey;
    if (!f6 && !(e.code === 'Escape' && control)) return false;
    e.preventDefault();
    const first = [...document.querySelectorAll('#bar button')].find((b) => b.offsetParent !== null && !b.disabled);
    (control || !first ? view : first).focus();
    return true;
  }

  addEventListener('keydown', (e) => {
    onFirst('keyboard');
    if (moveFocus(e) || onControl(e.target)) return;
    if (key(e.code, true, e.repeat, e.altKey, e.ctrlKey, e)) e.preventDefault();
  });
  addEventListener('keyup', (e) => {
    if (onControl(e.target)) return;
    if (key(e.code, false, false, e.altKey, e.ctrlKey, e)) e.preventDefault();
  });
  // The focus on a control lets go of the PC's keys; a click on a button leaves the focus where it was, so
  // that the keys go on walking after a click on the toolbar.
  document.addEventListener('focusin', (e) => { if (onControl(e.target)) focusLost(); });
  document.addEventListener('mousedown', (e) => {
    if (e.target instanceof Element && e.target.closest('button')) e.preventDefault();
  });

  // In full screen the browser takes Esc to leave it; where it can lock the
  // key, Esc is the PC's there (a long press still leaves, as browsers do).
  document.addEventListener('fullscreenchange', () => {
    const keyboard = navigator.keyboard;
    if (!keyboard || !keyboard.lock) return;
    if (document.fullscreenElement) {
      keyboard.lock(['Escape']).then(() => { escapeLocked = !!document.fullscreenElement; }, (e) => console.warn(e));
    } else {
      keyboard.unlock();
      escapeLocked = false;
    }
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
    listen(false);  // none is read without the focus: the focus back looks again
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
  //
  // While a page listens for gamepads, the browser reads the devices some
  // 60 times a second in a process of its own, gamepad or not: more than
  // all the rest of the browser's work for a page standing still. So the
  // page listens only while it is in use: from a live run's start, and until
  // kPadQuietMs have passed without input of the page (a key, the pointer,
  // the focus) or a new picture, and all the while a gamepad is connected.
  // Left alone longer, a gamepad is found again after the next such input.
  const kPadQuietMs = 10000;
  const padsSent = new Map();  // gamepad index -> the controls last passed on
  let focused = true;
  let padFrame = 0;            // the animation frame asked for, if any
  let listening = false;       // for gamepads coming and going
  let lastUse = 0;             // performance.now() at the last input or new picture
  let quietTimer = 0;

  function listen(on) {
    if (on === listening) return;
    listening = on;
    const change = on ? addEventListener : removeEventListener;
    change('gamepadconnected', pollPads);
    change('gamepaddisconnected', disconnected);
    if (on) pollPads();
  }

  // The page is in use: it listens for gamepads for kPadQuietMs from now.
  function inUse() {
    lastUse = performance.now();
    if (!live) return;
    listen(true);
    if (!quietTimer) quietTimer = setTimeout(quiet, kPadQuietMs);
  }
  function quiet() {
    const left = lastUse + kPadQuietMs - performance.now();
    quietTimer = 0;
    if (!live) return;
    if (left > 0 || padsSent.size || padFrame) quietTimer = setTimeout(quiet, Math.max(left, kPadQuietMs / 10));
    else listen(false);
  }
  for (const type of ['keydown', 'keyup', 'pointerdown', 'pointermove', 'wheel', 'focus'])
    addEventListener(type, inUse, { capture: true, passive: true });

  function padControls(gamepad) {
    let buttons = 0;
    for (let b = 0; b < Math.min(Module._page_pad_buttons(), gamepad.buttons.length); ++b) {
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
    if (!live || !focused || !listening || !navigator.getGamepads) return;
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
  function disconnected(e) {
    if (e.gamepad) padGone(e.gamepad.index);
  }

  return {
    // A live run begins (the gamepads held already count) or ends.
    setLive: function (on) {
      live = on;
      if (on) {
        inUse();
      } else {
        listen(false);
        for (const button of touches.values()) button.classList.remove('held');
        touches.clear();
        padsSent.clear();
      }
    },
    // A new picture: the page is in use.
    pictureChanged: inUse,
    onInput: function (f) { onInput = f; },
    onFirst: function (f) { onFirst = f; },
    key: key,
    escapeLocked: () => escapeLocked,
  };
})();
