// The controller preview: the window's model, fetched once, drawn as the window draws it (white
// edges of the triangles that face the camera, on black, then the axis lines) with the matrices
// nem-monitor sends in each slot message (PreviewFeed.cpp). A point p maps to p * M in clip
// space; the page only divides by w and scales to the canvas.
"use strict";

const nemPreview = (() => {
  let mesh = null; // { positions: Float32Array, triangles: Uint32Array, axes }
  let screen = null; // each corner's canvas x and y, reused every drawing

  fetch("preview-mesh.json").then((response) => response.json()).then((m) => {
    mesh = { positions: Float32Array.from(m.positions), triangles: Uint32Array.from(m.triangles),
             axes: m.axes };
    screen = new Float32Array(mesh.positions.length / 3 * 2);
  });

  // Clip space to canvas pixels, y down, as Direct3D's viewport does.
  function project(M, x, y, z, width, height, out, at) {
    const cx = x * M[0] + y * M[4] + z * M[8] + M[12];
    const cy = x * M[1] + y * M[5] + z * M[9] + M[13];
    const cw = x * M[3] + y * M[7] + z * M[11] + M[15];
    out[at] = (cx / cw + 1) * width / 2;
    out[at + 1] = (1 - cy / cw) * height / 2;
  }

  // `canvas` gets the slot's frame; `frame` is the message's "preview" (null before a report).
  function draw(canvas, frame) {
    const context = canvas.getContext("2d");
    const width = canvas.width, height = canvas.height;
    context.fillStyle = "#000000";
    context.fillRect(0, 0, width, height);
    if (!mesh || !frame) return;
    const p = mesh.positions, s = screen, M = frame.model;
    for (let i = 0, j = 0; i < p.length; i += 3, j += 2)
      project(M, p[i], p[i + 1], p[i + 2], width, height, s, j);
    context.beginPath();
    const t = mesh.triangles;
    for (let i = 0; i < t.length; i += 3) {
      const a = 2 * t[i], b = 2 * t[i + 1], c = 2 * t[i + 2];
      // Clockwise on the screen faces the camera; the window culls the others.
      const area = (s[b] - s[a]) * (s[c + 1] - s[a + 1]) - (s[b + 1] - s[a + 1]) * (s[c] - s[a]);
      if (!(area > 0)) continue;
      context.moveTo(s[a], s[a + 1]);
      context.lineTo(s[b], s[b + 1]);
      context.lineTo(s[c], s[c + 1]);
      context.closePath();
    }
    context.strokeStyle = "#ffffff";
    context.lineWidth = 1;
    context.stroke();
    const ends = new Float32Array(4);
    for (let i = 0; i < mesh.axes.length; i += 2) {
      const [x0, y0, z0, colour] = mesh.axes[i], [x1, y1, z1] = mesh.axes[i + 1];
      project(frame.axes, x0, y0, z0, width, height, ends, 0);
      project(frame.axes, x1, y1, z1, width, height, ends, 2);
      context.beginPath();
      context.moveTo(ends[0], ends[1]);
      context.lineTo(ends[2], ends[3]);
      context.strokeStyle = colour;
      context.stroke();
    }
  }

  return { draw, ready: () => mesh !== null };
})();
window.nemPreview = nemPreview;
