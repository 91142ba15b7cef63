// The studio page: asks the server for renders of the state the controls describe, and reloads
// whatever changed when the server says the layout or a picture changed on disk.
"use strict";

const $ = (id) => document.getElementById(id);
const BOX_COLOURS = { background: "#8250df", gauge: "#1a7f37", icon: "#bf8700", percent: "#0969da", time: "#cf222e" };
let studio = null;       // the last /state.json
let version = -1;        // the render version the images show
let busy = false, again = false;

function stateQuery() {
  const q = new URLSearchParams();
  q.set("percent", $("percent").value);
  q.set("source", document.querySelector("input[name=source]:checked").value);
  q.set("selected", $("selected").checked ? "1" : "0");
  q.set("charging", $("charging").checked ? "1" : "0");
  q.set("rates", ($("charge-rate").value || "0") + "," + ($("discharge-rate").value || "0"));
  if ($("format").value) q.set("format", $("format").value);
  return q;
}

function url(path, extra) {
  const q = stateQuery();
  for (const [k, v] of Object.entries(extra || {})) q.set(k, v);
  q.set("v", String(studio ? studio.version : 0));
  return path + "?" + q.toString();
}

// Loads a picture off screen and swaps it in once decoded, so a refused or failed request keeps
// the last good one on the page.
function swapIn(img, src) {
  return new Promise((resolve) => {
    const next = new Image();
    next.onload = () => { img.src = next.src; resolve(true); };
    next.onerror = () => resolve(false);
    next.src = src;
  });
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

function drawBoxes(boxes, zoom) {
  const holder = $("boxes");
  holder.textContent = "";
  $("box-legend").textContent = "";
  if (!$("outlines").checked) return;
  for (const b of boxes) {
    const colour = BOX_COLOURS[b.name] || "#57606a";
    const div = document.createElement("div");
    div.className = "box";
    div.dataset.name = b.name;
    Object.assign(div.style, { left: b.x * zoom + "px", top: b.y * zoom + "px", width: b.w * zoom + "px",
                               height: b.h * zoom + "px", borderColor: colour });
    const tag = document.createElement("span");
    tag.textContent = b.name;
    tag.style.background = colour;
    div.appendChild(tag);
    holder.appendChild(div);
    const li = document.createElement("li");
    li.textContent = `${b.name}: ${b.w} x ${b.h} at ${b.x}, ${b.y}`;
    li.style.color = colour;
    $("box-legend").appendChild(li);
  }
}

// One round of renders at a time: a slider dragged quickly asks again only for where it ended.
async function refresh(withSheet) {
  if (!studio) return;
  if (busy) { again = true; return; }
  busy = true;
  const zoom = Number($("zoom").value);
  const shown = { percent: $("percent").value, source: stateQuery().get("source"), version: studio.version };
  const work = [
    swapIn($("cell"), url("cell.png", { theme: $("theme").value, scale: 1 })),
    swapIn($("cell-zoomed"), url("cell.png", { theme: $("theme").value, scale: zoom })),
    swapIn($("home-light"), url("home.png", { theme: "light" })),
    swapIn($("home-dark"), url("home.png", { theme: "dark" })),
    fetch(url("boxes.json")).then((r) => (r.ok ? r.json() : null)).then((boxes) => {
      if (boxes) drawBoxes(boxes, zoom);
    }),
  ];
  if (withSheet) work.push(swapIn($("sheet"), url("sheet.png")));
  const results = await Promise.all(work);
  if (results[0]) Object.assign($("cell").dataset, shown);
  $("cell-zoomed").style.width = studio.width * zoom + "px";
  drawRulers(studio.width, studio.height, zoom);
  busy = false;
  if (again) { again = false; refresh(false); }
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
    line.textContent = text;
    pre.appendChild(line);
  });
  const list = $("findings");
  list.textContent = "";
  for (const f of s.findings) {
    const li = document.createElement("li");
    li.className = f.level;
    const a = document.createElement("a");
    a.href = "#L" + f.line;
    a.textContent = `${s.layoutName}:${f.line}:${f.column}:`;
    a.onclick = (e) => { e.preventDefault(); goToLine(f.line); };
    const level = document.createElement("span");
    level.className = "level";
    level.textContent = f.level + ":";
    li.append(a, " ", level, f.text);
    list.appendChild(li);
  }
  if (!s.findings.length) list.innerHTML = "<li>no findings</li>";
  const banner = $("error");
  banner.hidden = !s.error;
  banner.textContent = "";
  if (s.error) {
    const a = document.createElement("a");
    a.href = "#L" + s.error.line;
    a.textContent = `${s.layoutName}:${s.error.line}:${s.error.column}:`;
    a.onclick = (e) => { e.preventDefault(); goToLine(s.error.line); };
    banner.append(a, " " + s.error.message, "\nThe renders below are of the last layout that read.");
  }
}

function goToLine(n) {
  for (const el of document.querySelectorAll(".line.target")) el.classList.remove("target");
  const line = $("L" + n);
  if (!line) return;
  line.classList.add("target");
  line.scrollIntoView({ block: "center" });
}

async function reload() {
  const r = await fetch("state.json");
  if (!r.ok) return;
  const s = await r.json();
  const first = !studio;
  studio = s;
  $("layout-name").textContent = `${s.layoutName} on ${s.device}`;
  if (first) {
    for (const code of s.styles) {
      const o = document.createElement("option");
      o.value = code;
      o.textContent = JSON.stringify(code);
      $("format").appendChild(o);
    }
  }
  showLayout(s);
  document.body.dataset.version = String(s.version);
  if (s.version !== version || first) {
    version = s.version;
    await refresh(true);
  }
}

function wire() {
  $("percent").addEventListener("input", () => { $("percent-value").textContent = $("percent").value; refresh(false); });
  for (const id of ["selected", "charging", "zoom", "outlines", "theme"]) $(id).addEventListener("change", () => refresh(false));
  for (const r of document.querySelectorAll("input[name=source]")) r.addEventListener("change", () => refresh(false));
  for (const id of ["charge-rate", "discharge-rate", "format"]) $(id).addEventListener("change", () => refresh(true));
  const events = new EventSource("events");
  events.onopen = () => { $("live").textContent = "live"; $("live").classList.add("on"); };
  events.onerror = () => { $("live").textContent = "reconnecting"; $("live").classList.remove("on"); };
  events.onmessage = () => reload();
  reload();
}

wire();
