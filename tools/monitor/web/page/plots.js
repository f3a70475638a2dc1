// The page's live plots and stick trails. Every slot message carries the samples of each report
// since the message before (PlotMessage.h); the page keeps them, bounded, and draws them on a
// column grid fixed to the monitor's clock, so that each frame moves what is drawn along and
// draws only the columns that changed. Pause stops the drawing, never the recording.
"use strict";

const plots = {
  config: null, // the greeting's "plot": series, CSV header, spans, samples kept
  slots: [], // per slot: samples, marks, trail, canvas and its columns
  spanS: 10,
  choice: "all", // "all" or a slot's number as text
  paused: false,
  drawnAt: null, // the monitor's time the plots were last drawn up to, microseconds
  clock: null, // () => the monitor's clock now, in microseconds, or null before it is known
};
window.nemPlots = plots;

// Sample rows as the messages send them: arrival, packet, motion timestamp, then the series.
const kArrival = 0, kPacket = 1, kMotionTs = 2, kFirstSeries = 3;
// The plot's panels, top to bottom, with the series (PlotSeries order) each draws.
const kPanels = [{ series: [0, 1, 2, 3], least: 1 }, { series: [4, 5, 6], least: 10 },
                 { series: [7], least: 10, fromZero: true }];
const kSeriesColours = ["#e03131", "#2f9e44", "#1971c2", "#868e96", "#e03131", "#2f9e44",
                        "#1971c2", "#9c36b5"];
const kPanelHeight = 64, kPanelGap = 6; // CSS pixels
const kMarkLimit = 512; // marks kept per slot, the oldest dropped
const kTrailUs = 500000; // how long a stick's trail lasts, microseconds

// One slot's samples: the newest `capacity` rows, oldest overwritten.
class SampleStore {
  constructor(capacity) {
    this.capacity = capacity;
    this.columns = [];
    for (let i = 0; i < kFirstSeries + 8; ++i) this.columns.push(new Float64Array(capacity));
    this.oldest = 0;
    this.count = 0;
    this.taken = 0; // rows added ever: the sequence of the next one
  }
  add(row) {
    const at = (this.oldest + this.count) % this.capacity;
    for (let i = 0; i < this.columns.length; ++i)
      this.columns[i][at] = row[i] === null ? NaN : row[i];
    if (this.count < this.capacity) ++this.count;
    else this.oldest = (this.oldest + 1) % this.capacity;
    ++this.taken;
  }
  // Index into the columns of the row `age` places after the oldest.
  at(age) { return (this.oldest + age) % this.capacity; }
  arrival(age) { return this.columns[kArrival][this.at(age)]; }
  // How many of the oldest rows arrived before `time`.
  countBefore(time) {
    let low = 0, high = this.count;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (this.arrival(middle) < time) low = middle + 1; else high = middle;
    }
    return low;
  }
}

function plotSlot(slot) {
  return { slot, store: new SampleStore(plots.config ? plots.config.samplesKept : 32768),
           marks: [], trail: [], canvas: null, legend: null, scale: null, grid: null,
           visible: true };
}

// The plot's columns of one slot: per series, the low and high of each pixel column and which
// came first, in a ring indexed by the column's absolute number.
function makeGrid(width, columnUs) {
  const cells = width * 8;
  return { width, columnUs, low: new Float64Array(cells), high: new Float64Array(cells),
           lowFirst: new Uint8Array(cells), filled: new Uint8Array(cells), right: null,
           folded: 0, dirtyFrom: Infinity, ranges: kPanels.map(() => null),
           ink: -Infinity, // the rightmost column with a line or mark drawn in it
           sinceFull: 0, full: true };
}

function cell(grid, column, series) { return (((column % grid.width) + grid.width) % grid.width) * 8 + series; }

function clearColumn(grid, column) {
  for (let s = 0; s < 8; ++s) grid.filled[cell(grid, column, s)] = 0;
}

function niceTop(value, least) {
  const top = Math.max(value, least);
  const step = Math.pow(10, Math.floor(Math.log10(top)));
  for (const m of [1, 2, 5, 10]) if (m * step >= top) return m * step;
  return 10 * step;
}

function panelRange(panel, low, high) {
  if (panel.fromZero) return { low: 0, high: niceTop(high, panel.least) };
  const top = niceTop(Math.max(Math.abs(low), Math.abs(high)), panel.least);
  return { low: -top, high: top };
}

// Folds the slot's rows not yet folded that lie in view into the columns; false when a value
// falls outside its panel's range, which takes a full redraw.
function fold(plot, grid, leftColumn) {
  const store = plot.store;
  let fits = true;
  const first = Math.max(0, store.count - (store.taken - grid.folded));
  for (let age = first; age < store.count; ++age) {
    const at = store.at(age);
    const column = Math.floor(store.columns[kArrival][at] / grid.columnUs);
    if (column > grid.right) break; // the next frame's
    grid.folded = store.taken - (store.count - age - 1);
    if (column < leftColumn) continue;
    grid.dirtyFrom = Math.min(grid.dirtyFrom, column);
    grid.ink = Math.max(grid.ink, column);
    for (let s = 0; s < 8; ++s) {
      const value = store.columns[kFirstSeries + s][at];
      if (!Number.isFinite(value)) continue;
      const c = cell(grid, column, s);
      if (!grid.filled[c]) {
        grid.filled[c] = 1; grid.low[c] = value; grid.high[c] = value; grid.lowFirst[c] = 1;
      } else if (value < grid.low[c]) {
        grid.low[c] = value; grid.lowFirst[c] = 0;
      } else if (value > grid.high[c]) {
        grid.high[c] = value; grid.lowFirst[c] = 1;
      }
    }
    kPanels.forEach((panel, p) => {
      const range = grid.ranges[p];
      if (!range) return;
      for (const s of panel.series) {
        const value = store.columns[kFirstSeries + s][at];
        if (value < range.low || value > range.high) fits = false;
      }
    });
  }
  return fits;
}

// Every panel's range from the columns in view, each at least its panel's least.
function fitRanges(grid, leftColumn) {
  grid.ranges = kPanels.map((panel) => {
    let low = Infinity, high = -Infinity;
    for (let column = leftColumn; column <= grid.right; ++column)
      for (const s of panel.series) {
        const c = cell(grid, column, s);
        if (!grid.filled[c]) continue;
        low = Math.min(low, grid.low[c]); high = Math.max(high, grid.high[c]);
      }
    if (low > high) { low = 0; high = 0; }
    return panelRange(panel, low, high);
  });
}

function panelTop(p) { return p * (kPanelHeight + kPanelGap); }

// Draws columns `from` to the right edge (absolute numbers) over what is there.
function drawColumns(plot, grid, from, leftColumn) {
  const canvas = plot.canvas;
  const g = canvas.getContext("2d");
  const ratio = canvas.width / grid.width;
  const x0 = (from - leftColumn) * ratio;
  g.clearRect(x0, 0, canvas.width - x0, canvas.height);
  const height = kPanelHeight * (canvas.height / plotHeight());
  g.lineWidth = 1;
  kPanels.forEach((panel, p) => {
    const top = panelTop(p) * (canvas.height / plotHeight());
    const range = grid.ranges[p];
    const y = (value) => top + height - (value - range.low) / (range.high - range.low) * height;
    g.strokeStyle = colour("--line");
    g.beginPath();
    g.moveTo(x0, Math.round(y(0)) + 0.5);
    g.lineTo(canvas.width, Math.round(y(0)) + 0.5);
    g.stroke();
    for (const s of panel.series) {
      g.strokeStyle = kSeriesColours[s];
      g.beginPath();
      let drawing = false;
      // The line comes in from the column before the first drawn.
      for (let column = Math.max(leftColumn, from - 1); column <= grid.right; ++column) {
        const c = cell(grid, column, s);
        if (!grid.filled[c]) { drawing = false; continue; }
        const x = (column - leftColumn + 0.5) * ratio;
        const first = grid.lowFirst[c] ? grid.low[c] : grid.high[c];
        const last = grid.lowFirst[c] ? grid.high[c] : grid.low[c];
        if (drawing) g.lineTo(x, y(first)); else g.moveTo(x, y(first));
        if (last !== first) g.lineTo(x, y(last));
        drawing = true;
      }
      g.stroke();
    }
  });
  // Where the client saw reports lost (warning colour) or the server start again (fault).
  for (const mark of plot.marks) {
    const column = Math.floor(mark.timeUs / grid.columnUs);
    if (column < from || column > grid.right) continue;
    grid.ink = Math.max(grid.ink, column);
    g.fillStyle = mark.kind === "restart" ? colour("--fault") : colour("--warn");
    g.fillRect(Math.floor((column - leftColumn) * ratio), 0, Math.max(1, ratio), canvas.height);
  }
}

function plotHeight() { return kPanels.length * kPanelHeight + (kPanels.length - 1) * kPanelGap; }

function showScale(plot, grid) {
  const words = kPanels.map((panel, p) => {
    const range = grid.ranges[p];
    const unit = plots.config.series[panel.series[0]].unit;
    return range.low + " to " + range.high + " " + unit;
  }).join(" \u00b7 ");
  if (plot.scale.data !== words) plot.scale.data = words;
}

// One slot's plot brought to the monitor's time `nowUs`: moved along, what came folded in, and
// only the changed columns drawn (the whole canvas when the grid, its scale or size changed).
function drawPlot(plot, nowUs) {
  const canvas = plot.canvas;
  const width = Math.max(1, Math.round(canvas.clientWidth * devicePixelRatio));
  const spanUs = plots.spanS * 1e6;
  const columnUs = Math.max(1, Math.ceil(spanUs / width));
  let grid = plot.grid;
  if (!grid || grid.width !== width || grid.columnUs !== columnUs) {
    canvas.width = width;
    canvas.height = Math.round(plotHeight() * devicePixelRatio);
    grid = plot.grid = makeGrid(width, columnUs);
  }
  const right = Math.floor(nowUs / columnUs);
  if (grid.right !== null && right < grid.right) grid.full = true; // the clock went back
  if (grid.right !== null && right > grid.right) {
    const shift = right - grid.right;
    grid.sinceFull += shift;
    // Now and again a full redraw, so that a scale the values have left shrinks back.
    if (shift >= width || grid.sinceFull >= width) grid.full = true;
    else if (grid.ink >= grid.right - width + 1) {
      // (A canvas of zero lines alone looks the same moved along: it is left as it is.)
      for (let column = grid.right + 1; column <= right; ++column) clearColumn(grid, column);
      const g = canvas.getContext("2d");
      const moved = shift * canvas.width / width;
      g.globalCompositeOperation = "copy";
      g.drawImage(canvas, moved, 0, canvas.width - moved, canvas.height,
                  0, 0, canvas.width - moved, canvas.height);
      g.globalCompositeOperation = "source-over";
      grid.dirtyFrom = Math.min(grid.dirtyFrom, grid.right);
    }
  }
  grid.right = right;
  const left = right - width + 1;
  if (grid.full) {
    grid.filled.fill(0);
    grid.ink = -Infinity;
    const store = plot.store;
    grid.folded = store.taken - (store.count - store.countBefore(left * columnUs));
    grid.ranges = kPanels.map(() => null);
    fold(plot, grid, left);
    fitRanges(grid, left);
    showScale(plot, grid);
    drawColumns(plot, grid, left, left);
    grid.full = false; grid.sinceFull = 0; grid.dirtyFrom = Infinity;
    return;
  }
  if (!fold(plot, grid, left)) { grid.full = true; drawPlot(plot, nowUs); return; }
  if (grid.dirtyFrom <= right) drawColumns(plot, grid, Math.max(left, grid.dirtyFrom), left);
  grid.dirtyFrom = Infinity;
}

// What the plots show: [fromUs, toUs] of the monitor's clock, from the last frame drawn.
function shownSpan() {
  for (const plot of plots.slots)
    if (plot.grid && plot.grid.right !== null) {
      const grid = plot.grid;
      return { from: (grid.right - grid.width + 1) * grid.columnUs,
               to: (grid.right + 1) * grid.columnUs - 1 };
    }
  return null;
}

plots.shownSpan = shownSpan;

function shownSlots() {
  return plots.slots.filter((plot) => plots.choice === "all" || String(plot.slot) === plots.choice);
}

// The samples shown as the window's Motion plot writes them (plotCsv): its header, then each
// shown slot's rows in arrival order, times in seconds from the left edge to the microsecond.
function plotCsvText() {
  let out = plots.config.csvHeader;
  const span = shownSpan();
  if (!span) return out;
  for (const plot of shownSlots()) {
    const store = plot.store;
    const columns = store.columns;
    for (let age = store.countBefore(span.from); age < store.count; ++age) {
      const at = store.at(age);
      const arrival = columns[kArrival][at];
      if (arrival > span.to) break;
      const micro = arrival - span.from;
      let row = plot.slot + "," + Math.floor(micro / 1e6) + "." +
        String(micro % 1e6).padStart(6, "0") + "," + columns[kPacket][at] + "," +
        columns[kMotionTs][at];
      for (let s = 0; s < 8; ++s) {
        const value = columns[kFirstSeries + s][at];
        row += "," + (Number.isFinite(value) ? String(value) : "");
      }
      out += row + "\n";
    }
  }
  return out;
}
plots.csvText = plotCsvText;

function download(blob, name) {
  const link = document.createElement("a");
  link.href = URL.createObjectURL(blob);
  link.download = name;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}

// The shown slots' canvases one under the other, on the page's background.
function plotPicture() {
  const shown = shownSlots().filter((plot) => plot.canvas && plot.canvas.width > 0);
  const picture = document.createElement("canvas");
  const label = 16;
  picture.width = Math.max(1, ...shown.map((plot) => plot.canvas.width));
  picture.height = Math.max(1, shown.reduce((sum, plot) => sum + label + plot.canvas.height, 0));
  const g = picture.getContext("2d");
  g.fillStyle = colour("--paper");
  g.fillRect(0, 0, picture.width, picture.height);
  let y = 0;
  for (const plot of shown) {
    g.fillStyle = colour("--ink");
    g.font = "12px sans-serif";
    g.fillText("Slot " + plot.slot + ": " + plot.scale.data, 2, y + 12);
    g.drawImage(plot.canvas, 0, y + label);
    y += label + plot.canvas.height;
  }
  return picture;
}
plots.picture = plotPicture;

function makeControls() {
  const bar = document.getElementById("plot-controls");
  if (!bar) return;
  bar.innerHTML =
    '<label>Plots <select class="choice"><option value="all">every slot</option>' +
    [0, 1, 2, 3].map((s) => '<option value="' + s + '">slot ' + s + "</option>").join("") +
    '</select></label> <label>over <input class="span" type="range" min="' +
    plots.config.shortestSpanS + '" max="' + plots.config.longestSpanS + '" value="' +
    plots.spanS + '"> <output class="span-shown">' + plots.spanS + ' s</output></label> ' +
    '<button type="button" class="pause" aria-pressed="false">Pause</button> ' +
    '<button type="button" class="csv">CSV</button> <button type="button" class="png">PNG</button>';
  const span = bar.querySelector(".span");
  span.addEventListener("input", () => {
    plots.spanS = Number(span.value);
    bar.querySelector(".span-shown").textContent = plots.spanS + " s";
    for (const plot of plots.slots) plot.grid = null;
  });
  bar.querySelector(".choice").addEventListener("change", (event) => {
    plots.choice = event.target.value;
    for (const plot of plots.slots) {
      plot.holder.hidden = !(plots.choice === "all" || String(plot.slot) === plots.choice);
      if (plot.grid) plot.grid.full = true;
    }
  });
  const pause = bar.querySelector(".pause");
  pause.addEventListener("click", () => {
    plots.paused = !plots.paused;
    pause.textContent = plots.paused ? "Resume" : "Pause";
    pause.setAttribute("aria-pressed", String(plots.paused));
    // Back to live: everything recorded meanwhile, drawn afresh.
    if (!plots.paused) for (const plot of plots.slots) if (plot.grid) plot.grid.full = true;
  });
  bar.querySelector(".csv").addEventListener("click", () => {
    download(new Blob([plotCsvText()], { type: "text/csv" }), "motion-plot.csv");
  });
  bar.querySelector(".png").addEventListener("click", () => {
    plotPicture().toBlob((blob) => download(blob, "motion-plot.png"), "image/png");
  });
}

// Called by page.js once its cards exist and the greeting came.
function plotsSetup(cards, config) {
  if (plots.config) return;
  plots.config = config;
  cards.forEach((view, slot) => {
    const plot = plotSlot(slot);
    plot.holder = view.card.querySelector(".plots");
    plot.canvas = plot.holder.querySelector("canvas");
    const scale = plot.holder.querySelector(".scale");
    plot.scale = document.createTextNode("");
    scale.appendChild(plot.scale);
    // Each series' name after a swatch of its line's colour, panel by panel.
    const legend = plot.holder.querySelector(".legend");
    kPanels.forEach((panel, p) => {
      if (p > 0) legend.append(" \u00b7 ");
      panel.series.forEach((s, i) => {
        const swatch = document.createElement("span");
        swatch.style.color = kSeriesColours[s];
        swatch.textContent = "\u25a0";
        legend.append(i > 0 ? ", " : "", swatch, " " + config.series[s].title);
      });
    });
    plots.slots.push(plot);
  });
  // A plot out of sight is not drawn; coming back into sight it is drawn afresh.
  const sight = new IntersectionObserver((entries) => {
    for (const entry of entries) {
      const plot = plots.slots.find((p) => p.holder === entry.target);
      plot.visible = entry.isIntersecting;
      if (plot.visible && plot.grid) plot.grid.full = true;
    }
  });
  for (const plot of plots.slots) sight.observe(plot.holder);
  // The zero lines and marks take the theme's colours: a new theme draws every plot afresh.
  matchMedia("(prefers-color-scheme: dark)").addEventListener("change", () => {
    for (const plot of plots.slots) if (plot.grid) plot.grid.full = true;
  });
  const latency = window.nemDrawLatency;
  plots.clock = () => latency.clockOffsetMs === null ? null
    : Math.floor((performance.now() + latency.clockOffsetMs) * 1000);
  makeControls();
}

// A slot message's samples, marks and stick positions, kept whether drawing or paused.
function plotsTake(message) {
  const plot = plots.slots[message.slot];
  if (!plot) return;
  const batch = message.plot;
  if (batch) {
    for (const row of batch.samples) plot.store.add(row);
    for (const mark of batch.marks) {
      plot.marks.push(mark);
      if (plot.marks.length > kMarkLimit) plot.marks.shift();
      if (plot.grid) plot.grid.dirtyFrom = Math.min(plot.grid.dirtyFrom,
                                                    Math.floor(mark.timeUs / plot.grid.columnUs));
    }
  }
  if (message.values && message.arrivalUs !== null) {
    const trail = plot.trail;
    const last = trail[trail.length - 1];
    if (!last || last.arrivalUs !== message.arrivalUs)
      trail.push({ arrivalUs: message.arrivalUs, sticks: message.values.sticks });
    while (trail.length && trail[0].arrivalUs < message.arrivalUs - kTrailUs) trail.shift();
  }
}

// Each shown, visible slot's plot, once a frame while live. While paused the plots stay where
// they were drawn last; only one that has to be drawn afresh (another span, width or choice) is,
// up to the same moment.
function plotsDraw() {
  if (!plots.config || !plots.clock) return;
  const nowUs = plots.paused ? plots.drawnAt : plots.clock();
  if (nowUs === null) return;
  plots.drawnAt = nowUs;
  for (const plot of plots.slots) {
    if (plot.holder.hidden || !plot.visible) continue;
    if (plots.paused && plot.grid && !plot.grid.full &&
        plot.grid.width === Math.round(plot.canvas.clientWidth * devicePixelRatio)) continue;
    drawPlot(plot, nowUs);
  }
}

// Any stick moved within the trail's time: its trail is to be drawn.
function stickTrailShown(slot) {
  const plot = plots.slots[slot];
  if (!plot || plot.trail.length < 2) return false;
  const newest = JSON.stringify(plot.trail[plot.trail.length - 1].sticks);
  return plot.trail.some((point) => JSON.stringify(point.sticks) !== newest);
}

// The stick's positions over the last half second behind its dot, fading with age.
function drawStickTrails(g, slot, sticks) {
  const plot = plots.slots[slot];
  if (!plot || plot.trail.length < 2) return;
  const trail = plot.trail;
  const newest = trail[trail.length - 1].arrivalUs;
  const ends = [["leftX", "leftY"], ["rightX", "rightY"]];
  g.lineWidth = 2;
  g.strokeStyle = colour("--bar");
  ends.forEach(([xName, yName], i) => {
    const stick = sticks[i];
    for (let k = 1; k < trail.length; ++k) {
      const a = trail[k - 1].sticks, b = trail[k].sticks;
      g.globalAlpha = Math.max(0.1, 1 - (newest - trail[k].arrivalUs) / kTrailUs) * 0.6;
      g.beginPath();
      g.moveTo(stick.x + a[xName] * stick.r, stick.y + a[yName] * stick.r);
      g.lineTo(stick.x + b[xName] * stick.r, stick.y + b[yName] * stick.r);
      g.stroke();
    }
  });
  g.globalAlpha = 1;
  g.lineWidth = 1;
}
