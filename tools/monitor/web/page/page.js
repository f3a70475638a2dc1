// The browser view's page: draws what nem-monitor sends and computes nothing of its own. One
// WebSocket on the page's own origin carries one message per slot and frame (SlotPicture.cpp).
"use strict";

const kSlots = 4;
const cards = [];
// Arrival-to-draw latency for a later measurement: the newest samples, in milliseconds.
const drawLatency = { samples: [], limit: 2048, clockOffsetMs: null };
window.nemDrawLatency = drawLatency;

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
                 drawn: true });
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
  for (const view of cards) view.drawn = false;
});

function drawStick(g, cx, cy, r, x, y, pressed) {
  g.strokeStyle = colour("--line");
  g.beginPath(); g.arc(cx, cy, r, 0, 2 * Math.PI); g.stroke();
  g.fillStyle = pressed ? colour("--lit") : colour("--ink");
  g.beginPath(); g.arc(cx + x * r, cy + y * r, 5, 0, 2 * Math.PI); g.fill();
}

function drawButton(g, x, y, label, lit) {
  g.fillStyle = lit ? colour("--lit") : colour("--line");
  g.fillRect(x, y, 44, 16);
  g.fillStyle = colour("--paper");
  g.fillText(label, x + 4, y + 12);
}

const kPressures = ["up", "down", "left", "right", "cross", "circle", "square", "triangle",
                    "l1", "l2", "r1", "r2"];

function drawControls(canvas, values) {
  const g = canvas.getContext("2d");
  g.clearRect(0, 0, canvas.width, canvas.height);
  g.font = "11px sans-serif";
  if (!values) return;
  const s = values.sticks;
  // The report's Y grows downwards, as the canvas's does.
  drawStick(g, 40, 45, 32, s.leftX, s.leftY, values.buttons.l3);
  drawStick(g, 120, 45, 32, s.rightX, s.rightY, values.buttons.r3);
  const names = ["select", "start", "home", "touch"];
  names.forEach((name, i) => drawButton(g, 8 + i * 48, 90, name, values.buttons[name]));
  const barWidth = 12;
  kPressures.forEach((name, i) => {
    const x = 176 + i * 15, h = 70 * values.pressures[name];
    g.strokeStyle = colour("--line");
    g.strokeRect(x, 10, barWidth, 70);
    g.fillStyle = colour("--bar");
    g.fillRect(x, 80 - h, barWidth, h);
    g.save(); g.translate(x + 9, 84); g.rotate(Math.PI / 2);
    g.fillStyle = colour("--ink"); g.fillText(name, 0, 0); g.restore();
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
  if (view.report.textContent !== m.text) view.report.textContent = m.text;
  drawControls(view.controls, m.values);
  drawTouchpad(view.touchpad, m.values);
}

function drawFrame(now) {
  for (const view of cards) {
    if (view.drawn || !view.latest) continue;
    view.drawn = true;
    drawCard(view);
    const m = view.latest;
    if (m.arrivalUs !== null && drawLatency.clockOffsetMs !== null) {
      const latency = now + drawLatency.clockOffsetMs - m.arrivalUs / 1000;
      drawLatency.samples.push(latency);
      if (drawLatency.samples.length > drawLatency.limit) drawLatency.samples.shift();
    }
  }
  requestAnimationFrame(drawFrame);
}

function connect() {
  const view = document.getElementById("view");
  const socket = new WebSocket("ws://" + location.host + "/stream");
  socket.onmessage = (event) => {
    const message = JSON.parse(event.data);
    if (message.type === "view") {
      text(view, "following " + message.server);
    } else if (message.type === "slot" && message.slot >= 0 && message.slot < kSlots) {
      // The monitor's clock less the page's, less the transit: the largest such difference seen
      // is the one with the shortest transit.
      const offset = message.sentUs / 1000 - performance.now();
      if (drawLatency.clockOffsetMs === null || offset > drawLatency.clockOffsetMs)
        drawLatency.clockOffsetMs = offset;
      cards[message.slot].latest = message;
      cards[message.slot].drawn = false;
    }
  };
  socket.onclose = () => {
    text(view, "nem-monitor closed the view; reload the page when it runs again");
  };
}

makeCards();
connect();
requestAnimationFrame(drawFrame);
