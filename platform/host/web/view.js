// The picture: the 320 x 200 screen as the session hands it over, enlarged
// into the view canvas, and the end screen's text sized to it; the page's
// parts placed around it (the title line, the bar, the touch pad).
'use strict';

const view = (function () {
  const $ = (id) => document.getElementById(id);
  const canvas = $('view'), end = $('end'), endText = $('endtext'), stage = $('stage'), pad = $('pad'), main = $('main');
  const bar = $('bar'), buttons = $('buttons'), title = $('title');

  // The 320 x 200 picture as shown; the view is it enlarged.
  const frame = document.createElement('canvas');
  frame.width = 320;
  frame.height = 200;
  const frameContext = frame.getContext('2d');
  frameContext.fillRect(0, 0, 320, 200);
  const image = frameContext.createImageData(320, 200);
  const viewContext = canvas.getContext('2d');
  let firstViewAt = null;  // performance.now() when the first picture that is not all black was drawn

  // The rectangle x, y, width, height of the picture changed: only its rows'
  // spans are copied out of rgba (the whole picture, 4 bytes a pixel) and put
  // into the canvas.
  function draw(rgba, x, y, width, height) {
    const data = image.data;
    for (let row = y; row < y + height; ++row) {
      const from = (row * 320 + x) * 4;
      data.set(rgba.subarray(from, from + width * 4), from);
    }
    frameContext.putImageData(image, 0, 0, x, y, width, height);
    viewContext.drawImage(frame, 0, 0, canvas.width, canvas.height);
    if (firstViewAt === null) {
      for (let i = 0; i < data.length; i += 4) {
        if (data[i] | data[i + 1] | data[i + 2]) {
          firstViewAt = performance.now();
          break;
        }
      }
    }
  }

  // The widths of a monospaced character per pixel of font size.
  const charWidth = (function () {
    const probe = document.createElement('pre');
    probe.style.cssText = 'position:absolute;visibility:hidden;margin:0;font-size:100px';
    probe.style.fontFamily = getComputedStyle(endText).fontFamily;
    probe.textContent = 'M'.repeat(80);
    document.body.appendChild(probe);
    const width = probe.getBoundingClientRect().width / 8000;
    probe.remove();
    return width || 0.6;
  })();

  // The picture at 4:3 as large as the stage allows, centred on black, on
  // whole device pixels, where the window would put it (page_place). As in
  // the window, the screen is first enlarged by whole multiples on each axis
  // with sharp pixels (the canvas's own size) and then smoothed the rest of
  // the way by the browser, which draws the canvas at the picture's size.
  // Until the module has started, the picture stays where it is.
  function place(width, height) {
    if (!Module.calledRun) return;
    const dpr = devicePixelRatio || 1;
    const at = Module._page_place(Math.floor(width * dpr), Math.floor(height * dpr)) >> 2;
    const [x, y, w, h, sharpWidth, sharpHeight] = Module.HEAP32.slice(at, at + 6);
    if (canvas.width !== sharpWidth || canvas.height !== sharpHeight) {
      canvas.width = sharpWidth;
      canvas.height = sharpHeight;
    }
    viewContext.imageSmoothingEnabled = false;
    viewContext.drawImage(frame, 0, 0, canvas.width, canvas.height);
    const px = (n) => n / dpr + 'px';
    const box = { left: px(x), top: px(y), width: px(w), height: px(h) };
    Object.assign(canvas.style, box);
    Object.assign(end.style, box);
    // The text screen's 80 columns and 25 rows across the picture; on a
    // narrow picture 40 and 12.5, twice as large (as the PC's 40-column text
    // mode is wide), the longer lines wrapping.
    const columns = w / dpr < 640 ? 40 : 80;
    endText.style.fontSize = w / dpr / columns / charWidth + 'px';
    endText.style.lineHeight = h / dpr / ((25 * columns) / 80) + 'px';
  }

  // The bar on one row: the buttons' labels are left out when they would not
  // fit, their icons and names (aria-label) staying.
  function fitBar() {
    bar.classList.remove('compact');
    if (buttons.scrollWidth > buttons.clientWidth) bar.classList.add('compact');
  }

  // The page's parts placed for the window as it is now: the touch pad beside
  // the picture, or under it in portrait; on a touch screen the title line
  // only where the picture does not need its room (a picture as wide as the
  // stage leaves room above and below it).
  function layout(padShown) {
    pad.classList.toggle('shown', padShown);
    main.classList.toggle('under', innerWidth < innerHeight);
    fitBar();
    title.hidden = false;
    if (matchMedia('(pointer: coarse)').matches && stage.clientWidth * 3 > stage.clientHeight * 4) title.hidden = true;
    place(stage.clientWidth, stage.clientHeight);
  }

  // Offers `blob` as a download named `name`.
  function offer(name, blob) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = name;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  }

  // The screen as the session shows it (rgba, 4 bytes a pixel), as a PNG.
  function savePng(name, rgba) {
    const shot = document.createElement('canvas');
    shot.width = 320;
    shot.height = 200;
    const context = shot.getContext('2d');
    const data = context.createImageData(320, 200);
    data.data.set(rgba);
    context.putImageData(data, 0, 0);
    shot.toBlob((blob) => offer(name, blob), 'image/png');
  }

  return {
    draw: draw,
    layout: layout,
    offer: offer,
    savePng: savePng,
    firstViewAt: () => firstViewAt,
    picture: () => frameContext.getImageData(0, 0, 320, 200).data,
  };
})();
