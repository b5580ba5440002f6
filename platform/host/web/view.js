// The picture: the 320 x 200 screen as the session hands it over, enlarged
// into the view canvas, and the end screen's text sized to it.
'use strict';

const view = (function () {
  const $ = (id) => document.getElementById(id);
  const canvas = $('view'), end = $('end'), endText = $('endtext'), stage = $('stage'), pad = $('pad'), main = $('main');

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

  // The picture at 4:3 (320 x 240), enlarged by the largest whole factor
  // that fits, in device pixels, centred on black. As in the window, the
  // screen is first enlarged by whole multiples on each axis with sharp
  // pixels, and only the last fraction of the height is smoothed.
  function layout(padShown) {
    pad.classList.toggle('shown', padShown);
    main.classList.toggle('under', innerWidth < innerHeight);
    const dpr = devicePixelRatio || 1;
    const width = stage.clientWidth, height = stage.clientHeight;
    const k = Math.max(1, Math.floor(Math.min((width * dpr) / 320, (height * dpr) / 240)));
    const backing = [320 * k, 200 * Math.floor((240 * k) / 200)];
    if (canvas.width !== backing[0] || canvas.height !== backing[1]) {
      canvas.width = backing[0];
      canvas.height = backing[1];
    }
    viewContext.imageSmoothingEnabled = false;
    viewContext.drawImage(frame, 0, 0, canvas.width, canvas.height);
    // On whole device pixels, so that the picture's pixels stay sharp.
    const w = (320 * k) / dpr, h = (240 * k) / dpr;
    const left = Math.round((width * dpr - 320 * k) / 2) / dpr, top = Math.round((height * dpr - 240 * k) / 2) / dpr;
    const box = { left: left + 'px', top: top + 'px', width: w + 'px', height: h + 'px' };
    Object.assign(canvas.style, box);
    Object.assign(end.style, box);
    endText.style.fontSize = w / 80 / charWidth + 'px';
    endText.style.lineHeight = h / 25 + 'px';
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
