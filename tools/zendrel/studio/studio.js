// The studio page: asks the server for renders of the state the controls describe, and reloads
// whatever changed when the server says the layout or a picture changed on disk.
"use strict";

const $ = (id) => document.getElementById(id);
const BOX_COLOURS = { background: "#8250df", gauge: "#1a7f37", icon: "#bf8700", percent: "#0969da", time: "#cf222e" };
const UNKNOWN_LEVEL = 255;  // what the device reports when it knows no level
let studio = null;       // the last /state.json
let version = -1;        // the render version the images show
let boxes = [];          // the last /boxes.json: where each element lands and where it is written
let cellPixels = null;   // the 1x cell's pixels as its PNG holds them: {width, height, data}
let hovered = null, selected = null;  // names of the boxes pointed at and clicked
let drag = null;         // {box, from, dx, dy} while an element is dragged
let moved = null;        // {name, x, y}: where a move not yet on the page puts an element
let pendingMove = null, moving = false;
let sweeping = false;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function level() {
  return $("unknown").checked ? UNKNOWN_LEVEL : Number($("percent").value);
}

function source() {
  return document.querySelector("input[name=source]:checked").value;
}

function stateQuery() {
  const q = new URLSearchParams();
  q.set("percent", String(level()));
  q.set("source", source());
  q.set("selected", $("selected").checked ? "1" : "0");
  // The device sets its charging bit only on external power.
  q.set("charging", source() === "external" && $("charging").checked ? "1" : "0");
  q.set("rates", ($("charge-rate").value || "0") + "," + ($("discharge-rate").value || "0"));
  if ($("format").value) q.set("format", $("format").value);
  return q;
}

function describeState() {
  const l = level() === UNKNOWN_LEVEL ? "the unknown level" : level() + " %";
  const s = source() === "external" ? "external power" + ($("charging").checked ? ", charging" : "") : "battery";
  return `${l}, ${s}${$("selected").checked ? ", selected" : ""}, ${$("theme").value} theme`;
}

function url(path, extra) {
  const q = stateQuery();
  for (const [k, v] of Object.entries(extra || {})) q.set(k, v);
  q.set("v", String(studio ? studio.version : 0));
  return path + "?" + q.toString();
}

function loadImage(src) {
  return new Promise((resolve) => {
    const next = new Image();
    next.onload = () => resolve(next);
    next.onerror = () => resolve(null);
    next.src = src;
  });
}

// Loads a picture off screen and swaps it in once decoded, so a refused or failed request keeps
// the last good one on the page.
async function swapIn(img, src) {
  const next = await loadImage(src);
  if (next) img.src = next.src;
  return !!next;
}

// The 1x cell, and its pixels kept for the pixel under the pointer.
async function showCell(src) {
  const next = await loadImage(src);
  if (!next) return false;
  const c = document.createElement("canvas");
  c.width = next.naturalWidth;
  c.height = next.naturalHeight;
  const g = c.getContext("2d");
  g.drawImage(next, 0, 0);
  cellPixels = { width: c.width, height: c.height, data: g.getImageData(0, 0, c.width, c.height).data };
  $("cell").src = next.src;
  return true;
}

function drawRulers(width, height, zoom) {
  const top = $("ruler-top"), left = $("ruler-left");
  top.width = width * zoom; top.height = 18;
  left.width = 30; left.height = height * zoom;
  for (const [canvas, length, horizontal] of [[top, width, true], [left, height, false]]) {
    const g = canvas.getContext("2d");
    g.clearRect(0, 0, canvas.width, canvas.height);
    g.fillStyle = "#57606a";
    g.font = "9px DejaVu Sans, sans-serif";
    for (let p = 0; p <= length; ++p) {
      const tick = p % 10 === 0 ? 8 : p % 5 === 0 ? 5 : zoom >= 4 ? 2 : 0;
      if (!tick) continue;
      const at = p * zoom;
      if (horizontal) g.fillRect(Math.min(at, canvas.width - 1), 18 - tick, 1, tick);
      else g.fillRect(30 - tick, Math.min(at, canvas.height - 1), tick, 1);
      if (p % 10 === 0 && p < length) {
        if (horizontal) g.fillText(String(p), at + 2, 9);
        else g.fillText(String(p), 2, at + 9);
      }
    }
  }
}

// A line along the top and left edge of every device pixel, from 4x up, where pixels are big
// enough to count.
function drawGrid(width, height, zoom) {
  const grid = $("grid");
  grid.hidden = zoom < 4;
  if (grid.hidden) return;
  grid.width = width * zoom;
  grid.height = height * zoom;
  const g = grid.getContext("2d");
  g.clearRect(0, 0, grid.width, grid.height);
  g.fillStyle = "rgba(128, 128, 128, 0.3)";
  for (let x = 0; x < width; ++x) g.fillRect(x * zoom, 0, 1, grid.height);
  for (let y = 0; y < height; ++y) g.fillRect(0, y * zoom, grid.width, 1);
}

const movable = (b) => !!b && b.element !== "" && b.index >= 0;

function linkedBox() {
  if (studio && studio.error) return null;
  const name = drag ? drag.box.name : hovered || selected;
  return boxes.find((b) => b.name === name) || null;
}

// Where a box is drawn: where a drag or a move on its way puts it, else where the plug-in put it.
function placeOf(b) {
  if (drag && drag.box.name === b.name) return { x: b.x + drag.dx, y: b.y + drag.dy };
  if (moved && moved.name === b.name) return { x: moved.x, y: moved.y };
  return { x: b.x, y: b.y };
}

// linked: the box pointed at, clicked or moving, labelled with where it is.
function boxDiv(b, zoom, linked) {
  const colour = BOX_COLOURS[b.name] || "#57606a";
  const at = placeOf(b);
  const div = document.createElement("div");
  div.className = "box" + (linked ? " linked" : "") + (linked && (drag || (moved && moved.name === b.name)) ? " ghost" : "");
  div.dataset.name = b.name;
  Object.assign(div.style, { left: at.x * zoom + "px", top: at.y * zoom + "px", width: b.w * zoom + "px",
                             height: b.h * zoom + "px", borderColor: colour });
  const tag = document.createElement("span");
  tag.textContent = linked ? `${b.name} ${at.x}, ${at.y}` : b.name;
  tag.style.background = colour;
  div.appendChild(tag);
  return div;
}

function boxText(b) {
  const at = placeOf(b);
  return `${b.name}: ${b.w} x ${b.h} at ${at.x}, ${at.y}` + (b.lines.length ? `, line ${b.lines.join(", ")}` : "");
}

// The outlines (every box on demand, the linked one always) and the layout lines of the linked one.
function drawLinks() {
  const zoom = Number($("zoom").value);
  const holder = $("boxes"), legend = $("box-legend");
  holder.textContent = "";
  legend.textContent = "";
  const linked = linkedBox();
  for (const b of boxes) {
    const all = $("outlines").checked;
    if (b === linked || all) holder.appendChild(boxDiv(b, zoom, b === linked));
    if (all) {
      const li = document.createElement("li");
      li.textContent = boxText(b);
      li.style.color = BOX_COLOURS[b.name] || "#57606a";
      legend.appendChild(li);
    }
  }
  $("element-info").textContent = linked ? boxText(linked) + (movable(linked) ? "" : " (it does not move)") : "";
  for (const el of document.querySelectorAll("#layout-text .line.linked")) el.classList.remove("linked");
  if (linked)
    for (const n of linked.lines) {
      const line = $("L" + n);
      if (line) line.classList.add("linked");
    }
  $("stage").classList.toggle("over-movable", movable(boxes.find((b) => b.name === hovered)));
}

// One round of renders at a time: a slider dragged quickly asks again only for where it ended.
// The answer settles once a round begun after the call has shown its pictures.
let round = null, queued = null, sheetWanted = false;
function refresh(withSheet) {
  if (withSheet) sheetWanted = true;
  if (!studio || sweeping) return Promise.resolve();
  if (!round) {
    round = renderRound().finally(() => { round = null; });
    return round;
  }
  if (!queued) queued = round.then(() => { queued = null; return refresh(false); });
  return queued;
}

async function renderRound() {
  const withSheet = sheetWanted;
  sheetWanted = false;
  const zoom = Number($("zoom").value);
  const q = stateQuery();
  const shown = { percent: q.get("percent"), source: q.get("source"), version: String(studio.version) };
  const work = [
    showCell(url("cell.png", { theme: $("theme").value, scale: 1 })),
    swapIn($("cell-zoomed"), url("cell.png", { theme: $("theme").value, scale: zoom })),
    swapIn($("home-light"), url("home.png", { theme: "light" })),
    swapIn($("home-dark"), url("home.png", { theme: "dark" })),
    fetch(url("boxes.json")).then((r) => (r.ok ? r.json() : null)).then((answer) => {
      if (!answer) return;
      boxes = answer;
      if (!moving && !pendingMove) moved = null;
    }, () => {}),
  ];
  if (withSheet) work.push(swapIn($("sheet"), url("sheet.png")));
  const results = await Promise.all(work);
  if (results[0]) Object.assign($("cell").dataset, shown);
  $("cell-zoomed").style.width = studio.width * zoom + "px";
  drawRulers(studio.width, studio.height, zoom);
  drawGrid(studio.width, studio.height, zoom);
  drawLinks();
}

let targetLine = 0;  // the line a finding's link went to, marked again when the text is shown again
function goToLine(n) {
  for (const el of document.querySelectorAll(".line.target")) el.classList.remove("target");
  targetLine = n;
  const line = $("L" + n);
  if (!line) return;
  line.classList.add("target");
  line.scrollIntoView({ block: "center" });
}

function lineLink(s, line, column) {
  const a = document.createElement("a");
  a.href = "#L" + line;
  a.textContent = `${s.layoutName}:${line}:${column}:`;
  a.onclick = (e) => { e.preventDefault(); goToLine(line); };
  return a;
}

function showLayout(s) {
  const pre = $("layout-text");
  pre.textContent = "";
  const levels = {};
  for (const f of s.findings) if (!levels[f.line] || f.level === "error") levels[f.line] = f.level;
  if (s.error && s.error.line) levels[s.error.line] = "error";
  s.layoutText.split("\n").forEach((text, i) => {
    const line = document.createElement("span");
    line.className = "line" + (levels[i + 1] ? " flagged " + levels[i + 1] : "");
    line.id = "L" + (i + 1);
    line.dataset.line = String(i + 1);
    line.textContent = text;
    if (i + 1 === targetLine) line.classList.add("target");
    pre.appendChild(line);
  });
  const list = $("findings");
  list.textContent = "";
  for (const f of s.findings) {
    const li = document.createElement("li");
    li.className = f.level;
    const level = document.createElement("span");
    level.className = "level";
    level.textContent = f.level + ":";
    li.append(lineLink(s, f.line, f.column), " ", level, f.text);
    list.appendChild(li);
  }
  if (s.error) {
    // Lint reads only a layout that reads; none of its findings would be of this text.
    const li = document.createElement("li");
    li.className = "error";
    const level = document.createElement("span");
    level.className = "level";
    level.textContent = "error:";
    li.append(lineLink(s, s.error.line, s.error.column), " ", level,
              "the layout does not read, so lint has not looked at it; mend this first");
    list.appendChild(li);
  } else if (!s.findings.length) {
    const li = document.createElement("li");
    li.textContent = "no findings";
    list.appendChild(li);
  }
  const banner = $("error");
  banner.hidden = !s.error;
  banner.textContent = "";
  if (s.error)
    banner.append(lineLink(s, s.error.line, s.error.column), " " + s.error.message,
                  "\nThe renders below are of the last layout that read.");
}

// The 1x cell before and after an edit, in the state both were rendered in, and the pixels that
// differ drawn over a faded copy of the new one.
function showEdit(before, after, state) {
  const w = Math.max(before.width, after.width), h = Math.max(before.height, after.height);
  const scale = 2;  // as the blank shots were sized
  const put = (canvas, pixels) => {
    canvas.width = pixels.width;
    canvas.height = pixels.height;
    canvas.style.width = pixels.width * scale + "px";
    canvas.getContext("2d").putImageData(new ImageData(new Uint8ClampedArray(pixels.data), pixels.width, pixels.height), 0, 0);
  };
  put($("before"), before);
  put($("after"), after);
  const changes = $("changes");
  changes.width = w;
  changes.height = h;
  changes.style.width = w * scale + "px";
  const g = changes.getContext("2d");
  const out = g.createImageData(w, h);
  let count = 0, x0 = w, y0 = h, x1 = -1, y1 = -1;
  const at = (p, x, y) => (x < p.width && y < p.height ? (y * p.width + x) * 4 : -1);
  for (let y = 0; y < h; ++y)
    for (let x = 0; x < w; ++x) {
      const a = at(before, x, y), b = at(after, x, y), o = (y * w + x) * 4;
      const same = a >= 0 && b >= 0 && before.data[a] === after.data[b] && before.data[a + 1] === after.data[b + 1] &&
                   before.data[a + 2] === after.data[b + 2];
      if (same) {
        for (let c = 0; c < 3; ++c) out.data[o + c] = 160 + after.data[b + c] * 0.25;
      } else {
        out.data[o] = 255; out.data[o + 1] = 0; out.data[o + 2] = 200;
        ++count;
        x0 = Math.min(x0, x); y0 = Math.min(y0, y); x1 = Math.max(x1, x); y1 = Math.max(y1, y);
      }
      out.data[o + 3] = 255;
    }
  g.putImageData(out, 0, 0);
  changes.dataset.changed = String(count);
  $("edit-caption").textContent = count
    ? `${count} pixel${count === 1 ? "" : "s"} changed, within x ${x0} to ${x1}, y ${y0} to ${y1}, at ${state}.`
    : `The last edit changed no pixel at ${state}.`;
}

async function reload() {
  const r = await fetch("state.json");
  if (!r.ok) return;
  const s = await r.json();
  const first = !studio;
  studio = s;
  $("layout-name").textContent = `${s.layoutName} on ${s.device}`;
  if (first) {
    // Blank shots of the cell's size hold the last edit's place, so the page does not jump at the first.
    for (const id of ["before", "after", "changes"]) {
      const c = $(id);
      c.width = s.width;
      c.height = s.height;
      c.style.width = s.width * 2 + "px";
    }
    for (const code of s.styles) {
      const o = document.createElement("option");
      o.value = code;
      o.textContent = JSON.stringify(code);
      $("format").appendChild(o);
    }
  }
  showLayout(s);
  drawLinks();
  document.body.dataset.version = String(s.version);
  if (s.version !== version || first) {
    version = s.version;
    // A sweep's frames are of other levels: no before and after while one plays.
    const before = sweeping ? null : cellPixels, state = describeState();
    await refresh(true);
    if (!first && !s.error && !sweeping && before && cellPixels !== before) showEdit(before, cellPixels, state);
  }
}

// The device pixel under the pointer on the 1x or the enlarged cell, or null off the cell.
function pixelAt(event, img) {
  if (!studio || !studio.width) return null;
  const r = img.getBoundingClientRect();
  const scale = r.width / studio.width;
  const x = Math.floor((event.clientX - r.left) / scale), y = Math.floor((event.clientY - r.top) / scale);
  return x >= 0 && y >= 0 && x < studio.width && y < studio.height ? { x, y } : null;
}

function showPixel(p) {
  const swatch = $("pixel-swatch");
  if (!p || !cellPixels || p.x >= cellPixels.width || p.y >= cellPixels.height) {
    $("pixel-text").textContent = "point at a pixel";
    swatch.style.background = "transparent";
    return;
  }
  const i = (p.y * cellPixels.width + p.x) * 4;
  const hex = "#" + [0, 1, 2].map((c) => cellPixels.data[i + c].toString(16).padStart(2, "0")).join("").toUpperCase();
  $("pixel-text").textContent = `x ${p.x}, y ${p.y}  ${hex}`;
  swatch.style.background = hex;
}

// The topmost box at a device pixel: the boxes come in the order they are painted.
function boxAt(p) {
  if (!p) return null;
  for (let i = boxes.length - 1; i >= 0; --i) {
    const b = boxes[i], at = placeOf(b);
    if (p.x >= at.x && p.y >= at.y && p.x < at.x + b.w && p.y < at.y + b.h) return b;
  }
  return null;
}

function say(text, refused) {
  const status = $("move-status");
  status.textContent = text;
  status.classList.toggle("refused", !!refused);
}

// Moves go to the server one at a time; presses made meanwhile are sent as one, to where they ended.
function requestMove(b, x, y) {
  moved = { name: b.name, x, y };
  pendingMove = { name: b.name, element: b.element, index: b.index, x, y };
  drawLinks();
  if (!moving) sendMoves();
}

async function sendMoves() {
  moving = true;
  while (pendingMove) {
    const m = pendingMove;
    pendingMove = null;
    say(`moving ${m.name} to ${m.x}, ${m.y}...`);
    let answer = {}, ok = false, status = 0;
    try {
      const r = await fetch("move", {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ token: studio.token, element: m.element, index: m.index, x: m.x, y: m.y }),
      });
      status = r.status;
      ok = r.ok;
      answer = await r.json().catch(() => ({}));
    } catch (e) {
      answer = { error: "the server did not answer" };
    }
    if (!ok) {
      say(`${m.name} not moved: ${answer.error || "the server answered " + status}`, true);
      pendingMove = null;
      moved = null;
      drawLinks();
      break;
    }
    say(`moved ${m.name} to ${m.x}, ${m.y} in ${studio.layoutName}`);
  }
  moving = false;
}

function wireStage() {
  const stage = $("stage"), img = $("cell-zoomed");
  stage.addEventListener("pointermove", (e) => {
    const p = pixelAt(e, img);
    showPixel(p);
    if (drag) {
      if (p) { drag.dx = p.x - drag.from.x; drag.dy = p.y - drag.from.y; }
    } else {
      const b = boxAt(p);
      hovered = b ? b.name : null;
    }
    drawLinks();
  });
  stage.addEventListener("pointerleave", () => {
    showPixel(null);
    hovered = null;
    drawLinks();
  });
  stage.addEventListener("pointerdown", (e) => {
    if (e.button !== 0) return;
    e.preventDefault();
    stage.focus();
    const p = pixelAt(e, img), b = boxAt(p);
    selected = b ? b.name : null;
    if (movable(b)) {
      drag = { box: b, from: p, dx: 0, dy: 0 };
      stage.setPointerCapture(e.pointerId);
    }
    drawLinks();
  });
  const drop = () => {
    if (!drag) return;
    const d = drag;
    drag = null;
    if (d.dx || d.dy) requestMove(d.box, d.box.x + d.dx, d.box.y + d.dy);
    drawLinks();
  };
  stage.addEventListener("pointerup", drop);
  stage.addEventListener("pointercancel", () => { drag = null; drawLinks(); });
  stage.addEventListener("keydown", (e) => {
    const steps = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };
    if (e.key === "Escape") { selected = null; drawLinks(); return; }
    const b = boxes.find((x) => x.name === selected);
    if (!steps[e.key] || !movable(b)) return;
    e.preventDefault();
    const at = placeOf(b);
    requestMove(b, at.x + steps[e.key][0], at.y + steps[e.key][1]);
  });
  $("cell").addEventListener("pointermove", (e) => showPixel(pixelAt(e, $("cell"))));
  $("cell").addEventListener("pointerleave", () => showPixel(null));
}

function wireLayoutText() {
  const pre = $("layout-text");
  const boxOfLine = (e) => {
    const line = e.target.closest && e.target.closest(".line");
    const n = line ? Number(line.dataset.line) : 0;
    return boxes.find((b) => b.lines.includes(n)) || null;
  };
  pre.addEventListener("pointerover", (e) => {
    const b = boxOfLine(e);
    hovered = b ? b.name : null;
    drawLinks();
  });
  pre.addEventListener("pointerleave", () => { hovered = null; drawLinks(); });
  pre.addEventListener("click", (e) => {
    const b = boxOfLine(e);
    if (b) { selected = b.name; drawLinks(); }
  });
}

// Plays every level from 0 to 100 in the chosen power source and selection, the 1x and the
// enlarged cell only, then goes back to the level set before.
async function sweep() {
  if (sweeping) { sweeping = false; return; }
  if (!studio) return;
  await round;
  sweeping = true;
  const keep = { percent: $("percent").value, unknown: $("unknown").checked };
  $("sweep").textContent = "Stop";
  $("unknown").checked = false;
  $("percent").disabled = $("unknown").disabled = true;
  const zoom = Number($("zoom").value), theme = $("theme").value;
  for (let p = 0; p <= 100 && sweeping; ++p) {
    $("percent").value = String(p);
    $("percent-value").textContent = p + " %";
    const started = performance.now();
    let shown = false;
    while (sweeping && !shown) {
      const frame = await Promise.all([showCell(url("cell.png", { theme, scale: 1 })),
                                       swapIn($("cell-zoomed"), url("cell.png", { theme, scale: zoom }))]);
      shown = frame[0] && frame[1];
      if (!shown) await sleep(300);  // over the render budget: wait for it to refill
    }
    if (shown) $("cell").dataset.percent = String(p);
    await sleep(Math.max(0, 40 - (performance.now() - started)));
  }
  sweeping = false;
  $("sweep").textContent = "Play 0 to 100 %";
  $("percent").value = keep.percent;
  $("unknown").checked = keep.unknown;
  $("unknown").disabled = false;
  showLevel();
  refresh(false);
}

function showLevel() {
  $("percent").disabled = $("unknown").checked || sweeping;
  $("percent-value").textContent = $("unknown").checked ? "unknown (255)" : $("percent").value + " %";
}

function wire() {
  $("percent").addEventListener("input", () => { showLevel(); refresh(false); });
  $("unknown").addEventListener("change", () => { showLevel(); refresh(false); });
  for (const id of ["selected", "charging", "zoom", "outlines", "theme"]) $(id).addEventListener("change", () => refresh(false));
  for (const r of document.querySelectorAll("input[name=source]"))
    r.addEventListener("change", () => {
      $("charging-choice").hidden = source() !== "external";
      refresh(false);
    });
  for (const id of ["charge-rate", "discharge-rate", "format"]) $(id).addEventListener("change", () => refresh(true));
  $("sweep").addEventListener("click", sweep);
  $("sheet").addEventListener("click", () => $("sheet").classList.toggle("fit"));
  wireStage();
  wireLayoutText();
  const events = new EventSource("events");
  events.onopen = () => { $("live").textContent = "live"; $("live").classList.add("on"); };
  events.onerror = () => { $("live").textContent = "reconnecting"; $("live").classList.remove("on"); };
  events.onmessage = () => reload();
  $("charging-choice").hidden = source() !== "external";
  showLevel();
  reload();
}

wire();
