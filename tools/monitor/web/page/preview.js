// The controller preview: the window's model, fetched once, drawn as the window draws it (white
// edges of the triangles that face the camera, on black, then the axis lines, one pixel wide and
// not smoothed) with the matrices nem-monitor sends in each slot message (PreviewFeed.cpp). A
// point p maps to p * M in clip space; the page only divides by w and scales to the canvas. The
// pixels are written straight into the canvas's image: stroking some 14,000 edges per slot with
// canvas paths cost a whole core in chromium at four slots.
"use strict";

const nemPreview = (() => {
  const kBlack = 0xff000000, kWhite = 0xffffffff; // little-endian RGBA as one word
  let mesh = null; // positions, triangles, edges as typed arrays; axes with their colours
  let screen = null; // each corner's canvas x and y
  let facing = null; // each triangle faces the camera
  const images = new WeakMap(); // canvas -> its ImageData and a word view of it

  fetch("preview-mesh.json").then((response) => response.json()).then((m) => {
    mesh = { positions: Float32Array.from(m.positions), triangles: Uint32Array.from(m.triangles),
             edges: Int32Array.from(m.edges),
             axes: m.axes.map(([x, y, z, hex]) => [x, y, z, wordOf(hex)]) };
    screen = new Float32Array(mesh.positions.length / 3 * 2);
    facing = new Uint8Array(mesh.triangles.length / 3);
  });

  function wordOf(hex) { // "#rrggbb"
    const v = parseInt(hex.slice(1), 16);
    return (0xff000000 | (v & 0xff) << 16 | (v & 0xff00) | (v >> 16 & 0xff)) >>> 0;
  }

  // Clip space to canvas pixels, y down, as Direct3D's viewport does.
  function project(M, x, y, z, width, height, out, at) {
    const cx = x * M[0] + y * M[4] + z * M[8] + M[12];
    const cy = x * M[1] + y * M[5] + z * M[9] + M[13];
    const cw = x * M[3] + y * M[7] + z * M[11] + M[15];
    out[at] = (cx / cw + 1) * width / 2;
    out[at + 1] = (1 - cy / cw) * height / 2;
  }

  // A one-pixel line, both ends included, clipped to the canvas pixel by pixel.
  function line(words, width, height, x0, y0, x1, y1, word) {
    const steps = Math.ceil(Math.max(Math.abs(x1 - x0), Math.abs(y1 - y0), 1));
    if (!(steps < 4 * (width + height))) return; // not finite, or far off the canvas
    const dx = (x1 - x0) / steps, dy = (y1 - y0) / steps;
    for (let i = 0; i <= steps; ++i) {
      const x = Math.floor(x0 + dx * i), y = Math.floor(y0 + dy * i);
      if (x >= 0 && y >= 0 && x < width && y < height) words[y * width + x] = word;
    }
  }

  function imageOf(canvas, context) {
    let image = images.get(canvas);
    if (!image || image.data.width !== canvas.width || image.data.height !== canvas.height) {
      const data = context.createImageData(canvas.width, canvas.height);
      image = { data, words: new Uint32Array(data.data.buffer) };
      images.set(canvas, image);
    }
    return image;
  }

  // `canvas` gets the slot's frame; `frame` is the message's "preview" (null before a report).
  function draw(canvas, frame) {
    const context = canvas.getContext("2d");
    const width = canvas.width, height = canvas.height;
    const image = imageOf(canvas, context), words = image.words;
    words.fill(kBlack);
    if (mesh && frame) {
      const p = mesh.positions, s = screen, t = mesh.triangles, e = mesh.edges;
      for (let i = 0, j = 0; i < p.length; i += 3, j += 2)
        project(frame.model, p[i], p[i + 1], p[i + 2], width, height, s, j);
      for (let i = 0, n = 0; i < t.length; i += 3, ++n) {
        const a = 2 * t[i], b = 2 * t[i + 1], c = 2 * t[i + 2];
        // Clockwise on the screen faces the camera; the window culls the others.
        facing[n] = (s[b] - s[a]) * (s[c + 1] - s[a + 1]) -
                    (s[b + 1] - s[a + 1]) * (s[c] - s[a]) > 0 ? 1 : 0;
      }
      for (let i = 0; i < e.length; i += 4) {
        if (!facing[e[i + 2]] && !(e[i + 3] >= 0 && facing[e[i + 3]])) continue;
        const a = 2 * e[i], b = 2 * e[i + 1];
        line(words, width, height, s[a], s[a + 1], s[b], s[b + 1], kWhite);
      }
      const ends = new Float32Array(4);
      for (let i = 0; i < mesh.axes.length; i += 2) {
        const [x0, y0, z0, word] = mesh.axes[i], [x1, y1, z1] = mesh.axes[i + 1];
        project(frame.axes, x0, y0, z0, width, height, ends, 0);
        project(frame.axes, x1, y1, z1, width, height, ends, 2);
        line(words, width, height, ends[0], ends[1], ends[2], ends[3], word);
      }
    }
    context.putImageData(image.data, 0, 0);
  }

  return { draw, ready: () => mesh !== null };
})();
window.nemPreview = nemPreview;
