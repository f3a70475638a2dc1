// The browser view's page: draws what nem-monitor sends and computes nothing of its own. One
// WebSocket on the page's own origin carries one message per slot and frame (SlotPicture.cpp).
"use strict";

const kSlots = 4;
const cards = [];
// Arrival-to-draw latency for a later measurement: the newest samples, in milliseconds.
// `frames`: animation frames drawn, for the page's cost per frame.
const drawLatency = { samples: [], limit: 2048, clockOffsetMs: null, frames: 0 };
window.nemDrawLatency = drawLatency;
// The page's other scripts (check.js) hear every message and send their commands on the stream.
window.nemStream = { listeners: [], send: () => false };

function text(node, value) {
  const shown = value === undefined || value === null ? "\u2013" : String(value);
  if (node.textContent !== shown) node.textContent = shown;
}

function makeCards() {
  const template = document.getElementById("slot-card");
  const slots = document.getElementById("slots");
  for (let slot = 0; slot < kSlots; ++slot) {
    const card = template.content.firstElementChild.cloneNode(true);
    card.dataset.slot = String(slot);
    card.querySelector(".number").textContent = String(slot);
    slots.appendChild(card);
    const find = (name) => card.querySelector("." + name);
    cards.push({ card, state: find("state"), model: find("model"),
                 connection: find("connection"), mac: find("mac"), battery: find("battery"),
                 link: find("link"), findings: find("findings"), report: find("report"),
                 controls: find("controls"), touchpad: find("touchpad"), latest: null,
                 preview: find("preview"), previewKey: null,
                 drawn: true, visible: true, reportText: document.createTextNode("") });
    cards[slot].report.appendChild(cards[slot].reportText);
  }
}

// The theme's colours, read once and again when the system's light or dark setting changes.
const colours = new Map();
function colour(name) {
  if (!colours.has(name))
    colours.set(name, getComputedStyle(document.documentElement).getPropertyValue(name).trim());
  return colours.get(name);
}
matchMedia("(prefers-color-scheme: dark)").addEventListener("change", () => {
  colours.clear();
  backgrounds.clear();
  for (const view of cards) {
    view.drawn = false;
    view.valuesDrawn = view.touchesDrawn = null;
  }
  askFrame();
});

const kPressures = ["up", "down", "left", "right", "cross", "circle", "square", "triangle",
                    "l1", "l2", "r1", "r2"];
const kButtons = ["select", "start", "home", "touch"];
const kSticks = [{ x: 40, y: 45, r: 32 }, { x: 120, y: 45, r: 32 }]; // left, right
const kBarWidth = 12;

// What does not move (the sticks' rings, the bars' frames, every label), drawn once per theme
// and size; each frame copies it and draws only the values over it.
const backgrounds = new Map();
function controlsBackground(width, height) {
  const key = width + "x" + height;
  if (backgrounds.has(key)) return backgrounds.get(key);
  const layer = document.createElement("canvas");
  layer.width = width;
  layer.height = height;
  const g = layer.getContext("2d");
  g.font = "11px sans-serif";
  g.strokeStyle = colour("--line");
  for (const stick of kSticks) {
    g.beginPath(); g.arc(stick.x, stick.y, stick.r, 0, 2 * Math.PI); g.stroke();
  }
  kPressures.forEach((name, i) => {
    const x = 176 + i * 15;
    g.strokeRect(x, 10, kBarWidth, 70);
    g.save(); g.translate(x + 9, 84); g.rotate(Math.PI / 2);
    g.fillStyle = colour("--ink"); g.fillText(name, 0, 0); g.restore();
  });
  backgrounds.set(key, layer);
  return layer;
}

function drawControls(canvas, values, slot) {
  const g = canvas.getContext("2d");
  g.clearRect(0, 0, canvas.width, canvas.height);
  if (!values) return;
  g.drawImage(controlsBackground(canvas.width, canvas.height), 0, 0);
  g.font = "11px sans-serif";
  const s = values.sticks;
  // The report's Y grows downwards, as the canvas's does.
  const dots = [[s.leftX, s.leftY, values.buttons.l3], [s.rightX, s.rightY, values.buttons.r3]];
  if (typeof drawStickTrails === "function") drawStickTrails(g, slot, kSticks);
  dots.forEach(([x, y, pressed], i) => {
    const stick = kSticks[i];
    g.fillStyle = pressed ? colour("--lit") : colour("--ink");
    g.beginPath(); g.arc(stick.x + x * stick.r, stick.y + y * stick.r, 5, 0, 2 * Math.PI); g.fill();
  });
  kButtons.forEach((name, i) => {
    const x = 8 + i * 48;
    g.fillStyle = values.buttons[name] ? colour("--lit") : colour("--line");
    g.fillRect(x, 90, 44, 16);
    g.fillStyle = colour("--paper");
    g.fillText(name, x + 4, 102);
  });
  g.fillStyle = colour("--bar");
  kPressures.forEach((name, i) => {
    const h = 70 * values.pressures[name];
    g.fillRect(176 + i * 15, 80 - h, kBarWidth, h);
  });
}

function drawTouchpad(canvas, values) {
  const g = canvas.getContext("2d");
  g.clearRect(0, 0, canvas.width, canvas.height);
  g.strokeStyle = colour("--line");
  g.strokeRect(0.5, 0.5, canvas.width - 1, canvas.height - 1);
  if (!values) return;
  g.fillStyle = colour("--lit");
  for (const touch of values.touches) {
    if (!touch.active) continue;
    const x = touch.x / values.touchpad.width * canvas.width;
    const y = touch.y / values.touchpad.height * canvas.height;
    g.beginPath(); g.arc(x, y, 5, 0, 2 * Math.PI); g.fill();
  }
}

function drawFindings(list, findings) {
  const key = findings.map((f) => f.name + f.told).join("\n");
  if (list.dataset.key === key) return;
  list.dataset.key = key;
  list.replaceChildren(...findings.map((f) => {
    const item = document.createElement("li");
    item.className = f.fault ? "fault" : "warning";
    item.textContent = f.name + ": " + f.told;
    return item;
  }));
}

function drawCard(view) {
  const m = view.latest;
  text(view.state, m.state);
  text(view.model, m.model);
  text(view.connection, m.connection);
  text(view.mac, m.mac);
  text(view.battery, m.battery);
  const link = m.link;
  text(view.link, link.activity + (link.received > 0
    ? ", " + link.arrivalRateHz.toFixed(1) + " Hz, " + link.lost + " lost" : ""));
  drawFindings(view.findings, link.findings);
  // One text node whose data changes: no nodes made or dropped each frame.
  if (view.reportText.data !== m.text) view.reportText.data = m.text;
  // A canvas whose values did not change is left alone: no repaint of it this frame. A trail
  // shrinks as its stick rests, so it is drawn until the one after it has gone.
  const v = m.values;
  const values = v ? JSON.stringify([v.sticks, v.buttons, v.pressures]) : "";
  const trailing = typeof stickTrailShown === "function" && stickTrailShown(m.slot);
  if (values !== view.valuesDrawn || trailing || view.trailDrawn)
    drawControls(view.controls, m.values, m.slot);
  view.trailDrawn = trailing;
  const touches = m.values ? JSON.stringify(m.values.touches) : "";
  if (touches !== view.touchesDrawn) drawTouchpad(view.touchpad, m.values);
  view.valuesDrawn = values;
  view.touchesDrawn = touches;
  // The preview is redrawn only when the slot turned (or the model arrived).
  const key = nemPreview.ready() && m.preview ? m.preview.model.join() : null;
  if (key !== view.previewKey) {
    view.previewKey = key;
    nemPreview.draw(view.preview, m.preview);
  }
}

// Drawn once after messages came, not every display frame; a card out of sight waits.
let frameAsked = false;
function askFrame() {
  if (!frameAsked) { frameAsked = true; requestAnimationFrame(drawFrame); }
}

function drawFrame() {
  frameAsked = false;
  ++drawLatency.frames;
  if (typeof plotsDraw === "function") plotsDraw();
  for (const view of cards) {
    if (view.drawn || !view.latest || !view.visible) continue;
    view.drawn = true;
    drawCard(view);
    const m = view.latest;
    if (m.arrivalUs !== null && drawLatency.clockOffsetMs !== null) {
      // The time drawn, not the frame's start, which may come before the message did.
      const latency = performance.now() + drawLatency.clockOffsetMs - m.arrivalUs / 1000;
      drawLatency.samples.push(latency);
      if (drawLatency.samples.length > drawLatency.limit) drawLatency.samples.shift();
    }
  }
}

function watchSight() {
  const sight = new IntersectionObserver((entries) => {
    for (const entry of entries) {
      const view = cards[Number(entry.target.dataset.slot)];
      view.visible = entry.isIntersecting;
      if (view.visible) askFrame();
    }
  });
  for (const view of cards) sight.observe(view.card);
}

function connect() {
  const view = document.getElementById("view");
  const socket = new WebSocket("ws://" + location.host + "/stream");
  window.nemStream.send = (command) => {
    if (socket.readyState !== WebSocket.OPEN) return false;
    socket.send(JSON.stringify(command));
    return true;
  };
  socket.onmessage = (event) => {
    const message = JSON.parse(event.data);
    for (const listener of window.nemStream.listeners) listener(message);
    if (message.type === "view") {
      text(view, "following " + message.server);
      if (message.plot && typeof plotsSetup === "function") plotsSetup(cards, message.plot);
    } else if (message.type === "slot" && message.slot >= 0 && message.slot < kSlots) {
      // The monitor's clock less the page's, less the transit: the largest such difference seen
      // is the one with the shortest transit.
      const offset = message.sentUs / 1000 - performance.now();
      if (drawLatency.clockOffsetMs === null || offset > drawLatency.clockOffsetMs)
        drawLatency.clockOffsetMs = offset;
      cards[message.slot].latest = message;
      cards[message.slot].drawn = false;
      if (typeof plotsTake === "function") plotsTake(message);
      askFrame();
    }
  };
  socket.onclose = () => {
    text(view, "nem-monitor closed the view; reload the page when it runs again");
  };
}

makeCards();
watchSight();
connect();
