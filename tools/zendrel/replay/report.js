// The report's charts come drawn; this zooms a group of charts into a range dragged across any of
// them (over the points the page holds), draws the time ticks of that range, and shows the values
// under the pointer. Each chart's span, zone and axes are data attributes of its svg element.
(function () {
  'use strict';
  const DAY = 86400;
  const FIXED = [900, 1800, 3600, 7200, 10800, 21600, 43200, DAY, 2 * DAY, 7 * DAY];
  const MONTHS = [1, 2, 3, 6, 12, 24, 60, 120, 240, 600];
  const NAMES = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];
  const SVG = 'http://www.w3.org/2000/svg';
  const two = n => String(n).padStart(2, '0');
  const civil = local => new Date(local * 1000);

  // The zone's offset in force at t, of "time:offset" pairs in time order.
  function offsetAt(zone, t) {
    let offset = zone[0][1];
    for (const [from, o] of zone) {
      if (from > t) break;
      offset = o;
    }
    return offset;
  }

  // The same ticks as the report's own (svg_chart.cpp): fixed steps of the zone's clock, then
  // calendar months and years.
  function ticks(from, to, zone) {
    const span = Math.max(1, to - from), out = [], offset = offsetAt(zone, from);
    const utc = local => local - offsetAt(zone, local - offset);
    for (const step of FIXED) {
      if (span / step > 10) continue;
      for (let local = Math.ceil((from + offset) / step) * step; local - offset <= to; local += step) {
        const d = civil(local), midnight = d.getUTCHours() === 0 && d.getUTCMinutes() === 0;
        const date = NAMES[d.getUTCMonth()] + ' ' + two(d.getUTCDate());
        if (step < DAY) out.push({t: utc(local), label: midnight ? date : two(d.getUTCHours()) + ':' + two(d.getUTCMinutes()), day: midnight});
        else out.push({t: utc(local), label: date, day: false});
      }
      return out;
    }
    for (const months of MONTHS) {
      if (span / (months * 30.44 * DAY) > 10 && months !== MONTHS[MONTHS.length - 1]) continue;
      const first = civil(from + offset);
      let month = Math.ceil((first.getUTCFullYear() * 12 + first.getUTCMonth()) / months) * months;
      for (;; month += months) {
        const start = Date.UTC(Math.floor(month / 12), month % 12, 1) / 1000, t = utc(start);
        if (t > to) break;
        if (t < from) continue;
        const d = civil(start);
        out.push({t, label: months >= 12 ? String(d.getUTCFullYear()) : NAMES[d.getUTCMonth()] + ' ' + d.getUTCFullYear(), day: false});
      }
      break;
    }
    return out;
  }

  function timeText(t, zone, name) {
    const d = civil(t + offsetAt(zone, t));
    return d.getUTCFullYear() + '-' + two(d.getUTCMonth() + 1) + '-' + two(d.getUTCDate()) + ' ' +
           two(d.getUTCHours()) + ':' + two(d.getUTCMinutes()) + (name ? ' ' + name : '');
  }

  // A path's commands with their numbers; only the absolute ones (M, L) are placed in time.
  function parsePath(d) {
    const out = [];
    d.replace(/([MLmlhvz])([^MLmlhvz]*)/g, (_, c, n) => { out.push([c, (n.match(/-?[0-9.]+/g) || []).map(Number)]); });
    return out;
  }

  class Chart {
    constructor(svg) {
      this.svg = svg;
      const n = k => Number(svg.dataset[k]);
      Object.assign(this, {t0: n('t0'), t1: n('t1'), left: n('left'), top: n('top'), w: n('w'), h: n('h'),
                           name: svg.dataset.zone});
      this.zone = svg.dataset.offsets.split(' ').map(pair => pair.split(':').map(Number));
      this.axes = {l: [n('lmin'), n('lmax')], r: [n('rmin'), n('rmax')]};
      this.shapes = [...svg.querySelectorAll('.zoomed > *')].map(el => ({el, at: this.record(el)}));
      this.series = [...svg.querySelectorAll('path.series')].map(el => this.points(el));
      this.ticks = svg.querySelector('.ticks');
      this.area = svg.querySelector('.plotarea');
    }
    record(el) {
      if (el.tagName === 'path') return parsePath(el.getAttribute('d'));
      if (el.tagName === 'rect') return [Number(el.getAttribute('x')), Number(el.getAttribute('width'))];
      return [Number(el.getAttribute('x1'))];
    }
    timeAt(x) { return this.t0 + (x - this.left) / this.w * (this.t1 - this.t0); }
    // Each series' points as (time, value), for the values under the pointer.
    points(el) {
      const axis = this.axes[el.dataset.axis === 'r' ? 'r' : 'l'], ts = [], vs = [];
      for (const [c, n] of parsePath(el.getAttribute('d'))) {
        if (c !== 'M' && c !== 'L') continue;
        ts.push(this.timeAt(n[0]));
        vs.push(axis[0] + (this.top + this.h - n[1]) / this.h * (axis[1] - axis[0]));
      }
      const step = (axis[1] - axis[0]) / this.h;
      return {label: el.dataset.label, unit: el.dataset.unit || '', ts, vs,
              digits: Math.max(0, Math.min(3, Math.ceil(-Math.log10(step)))) };
    }
    // Shows [v0, v1] across the plot: everything placed in time moves, nothing else does.
    show(v0, v1) {
      const k = (this.t1 - this.t0) / (v1 - v0), left = this.left;
      const X = x => left + (this.timeAt(x) - v0) / (v1 - v0) * this.w;
      for (const {el, at} of this.shapes) {
        if (el.tagName === 'path') {
          // Boxes of time (external power, the device off) widen with the zoom; dots keep their shape.
          const wide = el.classList.contains('spans');
          el.setAttribute('d', at.map(([c, n]) => c + (c === 'M' || c === 'L' ? X(n[0]).toFixed(1) + ' ' + n[1]
                                                     : wide && c === 'h' ? (n[0] * k).toFixed(2) : n.join(' '))).join(''));
        } else if (el.tagName === 'rect') {
          el.setAttribute('x', X(at[0]).toFixed(1));
          el.setAttribute('width', Math.max(at[1] * k, at[1] > 0 ? 0.5 : 0).toFixed(1));
        } else {
          el.setAttribute('x1', X(at[0]).toFixed(1));
          el.setAttribute('x2', X(at[0]).toFixed(1));
        }
      }
      this.drawTicks(v0, v1);
    }
    drawTicks(v0, v1) {
      while (this.ticks.firstChild) this.ticks.firstChild.remove();
      for (const tick of ticks(v0, v1, this.zone)) {
        const x = (this.left + (tick.t - v0) / (v1 - v0) * this.w).toFixed(1);
        const line = document.createElementNS(SVG, 'line');
        for (const [k, v] of [['x1', x], ['x2', x], ['y1', this.top], ['y2', this.top + this.h], ['stroke', tick.day ? '#d0d7de' : '#eef0f3']]) line.setAttribute(k, v);
        const text = document.createElementNS(SVG, 'text');
        for (const [k, v] of [['x', x], ['y', this.top + this.h + 16], ['class', 'tick' + (tick.day ? ' day' : '')], ['text-anchor', 'middle']]) text.setAttribute(k, v);
        text.textContent = tick.label;
        this.ticks.append(line, text);
      }
    }
    // The pointer's x in the chart's own units.
    xOf(event) {
      const p = this.svg.createSVGPoint();
      p.x = event.clientX;
      p.y = event.clientY;
      return p.matrixTransform(this.svg.getScreenCTM().inverse()).x;
    }
  }

  function nearest(ts, t) {
    let lo = 0, hi = ts.length - 1;
    if (hi < 0) return -1;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (ts[mid] < t) lo = mid + 1; else hi = mid;
    }
    return lo > 0 && t - ts[lo - 1] < ts[lo] - t ? lo - 1 : lo;
  }

  function setUpGroup(group) {
    const charts = [...group.querySelectorAll('svg.chart')].map(svg => new Chart(svg));
    if (!charts.length) return;
    const bar = group.querySelector('.zoombar'), reset = bar && bar.querySelector('button'), said = bar && bar.querySelector('.view');
    const whole = [charts[0].t0, charts[0].t1];
    let view = whole.slice();
    function zoom(v0, v1, draw = true) {
      view = [Math.max(whole[0], v0), Math.min(whole[1], v1)];
      if (draw) for (const c of charts) c.show(view[0], view[1]);
      const zoomed = view[0] > whole[0] || view[1] < whole[1];
      group.dataset.view = view.map(Math.round).join(' ');
      if (reset) reset.disabled = !zoomed;
      if (said) said.textContent = zoomed ? 'showing ' + timeText(view[0], charts[0].zone, '') + ' to ' + timeText(view[1], charts[0].zone, charts[0].name) : '';
    }
    if (reset) reset.addEventListener('click', () => zoom(whole[0], whole[1]));
    for (const c of charts) {
      const tip = document.createElement('div');
      tip.className = 'tip';
      tip.hidden = true;
      c.svg.parentNode.append(tip);
      const cursor = document.createElementNS(SVG, 'line');
      cursor.setAttribute('class', 'cursor');
      cursor.setAttribute('visibility', 'hidden');
      const picked = document.createElementNS(SVG, 'rect');
      picked.setAttribute('class', 'picked');
      picked.setAttribute('visibility', 'hidden');
      c.svg.insertBefore(cursor, c.area);
      c.svg.insertBefore(picked, c.area);
      const timeOf = x => view[0] + (Math.min(Math.max(x, c.left), c.left + c.w) - c.left) / c.w * (view[1] - view[0]);
      let dragFrom = null;
      c.area.addEventListener('mousedown', e => { dragFrom = c.xOf(e); e.preventDefault(); });
      c.area.addEventListener('mousemove', e => {
        const x = c.xOf(e);
        if (dragFrom !== null) {
          for (const [k, v] of [['x', Math.min(x, dragFrom)], ['y', c.top], ['width', Math.abs(x - dragFrom)], ['height', c.h]]) picked.setAttribute(k, v);
          picked.setAttribute('visibility', 'visible');
        }
        const t = timeOf(x), near = (view[1] - view[0]) / c.w * 8;
        let html = '<b>' + timeText(t, c.zone, c.name) + '</b>';
        for (const s of c.series) {
          const i = nearest(s.ts, t);
          if (i < 0 || Math.abs(s.ts[i] - t) > near) continue;
          html += s.label + ': ' + s.vs[i].toFixed(s.digits) + s.unit + '<br>';
        }
        tip.innerHTML = html;
        tip.hidden = false;
        const box = c.svg.parentNode.getBoundingClientRect();
        const px = e.clientX - box.left + c.svg.parentNode.scrollLeft;
        tip.style.left = (px + 14 + tip.offsetWidth > box.width ? px - 14 - tip.offsetWidth : px + 14) + 'px';
        tip.style.top = (e.clientY - box.top + 14) + 'px';
        for (const [k, v] of [['x1', x], ['x2', x], ['y1', c.top], ['y2', c.top + c.h]]) cursor.setAttribute(k, v);
        cursor.setAttribute('visibility', 'visible');
      });
      c.area.addEventListener('mouseleave', () => { tip.hidden = true; cursor.setAttribute('visibility', 'hidden'); });
      window.addEventListener('mouseup', e => {
        if (dragFrom === null) return;
        const x = c.xOf(e), a = Math.min(x, dragFrom), b = Math.max(x, dragFrom);
        dragFrom = null;
        picked.setAttribute('visibility', 'hidden');
        if (b - a >= 4) zoom(timeOf(a), timeOf(b));
      });
      c.area.addEventListener('dblclick', () => zoom(whole[0], whole[1]));
    }
    zoom(whole[0], whole[1], false);  // drawn as it came
  }

  document.querySelectorAll('.charts').forEach(setUpGroup);
})();
