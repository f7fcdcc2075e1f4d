// The workbench: one figure request (the figure file's keys, its data sets
// naming the files the server holds, the hand-drawn windows of sets) that
// every panel edits, redrawn by the server as a control changes. A panel is
// one module: it makes its element from the app and listens to its events.

import { getJson, postJson } from './api.js';
import * as dataPanel from './panel-data.js';
import * as figurePanel from './panel-figure.js';
import * as lookingPanel from './panel-looking.js';
import * as setsPanel from './panel-sets.js';
import * as statisticsPanel from './panel-statistics.js';
import * as exportPanel from './panel-export.js';

// Where each panel goes, in order.
const panels = [
  [dataPanel, 'controls'],
  [figurePanel, 'controls'],
  [setsPanel, 'controls'],
  [exportPanel, 'controls'],
  [lookingPanel, 'readouts'],
  [statisticsPanel, 'readouts'],
];

class Workbench {
  constructor(choices, sources) {
    this.choices = choices;
    this.sources = sources;
    this.description = { net: {}, page: {}, colors: {}, data: [], layer: [] };
    this.windows = [];
    this.figure = null; // the last figure drawn: {net, sets}
    this.listeners = {};
    this.drawn = 0;
    this.timer = null;
    this.figureElement = document.getElementById('figure');
    this.message = document.getElementById('message');
    this.status = document.getElementById('status');
  }

  on(event, listener) {
    (this.listeners[event] ||= []).push(listener);
  }

  emit(event, detail) {
    for (const listener of this.listeners[event] || []) listener(detail);
  }

  // The request of what is shown.
  request() {
    const request = {};
    for (const key of ['net', 'page', 'colors']) {
      if (Object.keys(this.description[key]).length) request[key] = this.description[key];
    }
    request.data = this.description.data;
    request.layer = this.description.layer;
    if (this.windows.length) request.windows = this.windows;
    return request;
  }

  // A control changed: the figure is drawn again once the changes settle.
  changed() {
    clearTimeout(this.timer);
    this.timer = setTimeout(() => this.redraw(), 40);
  }

  async redraw() {
    const ticket = ++this.drawn;
    if (!this.description.data.length) {
      this.figureElement.replaceChildren();
      this.showMessage('Choose a data file in the Data panel.');
      return;
    }
    if (!this.description.layer.length) {
      this.showMessage('The figure has no layer: choose one in the Figure panel.');
      return;
    }
    const started = performance.now();
    this.status.textContent = 'drawing…';
    try {
      const figure = await postJson('/api/figure', this.request());
      if (ticket !== this.drawn) return;
      this.show(figure);
      this.showMessage('');
      this.status.textContent = `drawn in ${Math.round(performance.now() - started)} ms`;
      this.emit('figure', this.figure);
    } catch (error) {
      if (ticket !== this.drawn) return;
      this.status.textContent = '';
      this.showMessage(error.message);
    }
  }

  show(figure) {
    const holder = document.createElement('div');
    holder.innerHTML = figure.svg.replace(/^<\?xml[^>]*>\s*/, '');
    const svg = holder.querySelector('svg');
    svg.classList.add('figure');
    svg.removeAttribute('width');
    svg.removeAttribute('height');
    const overlay = document.createElementNS('http://www.w3.org/2000/svg', 'svg');
    overlay.classList.add('overlay');
    overlay.setAttribute('viewBox', svg.getAttribute('viewBox'));
    this.figureElement.replaceChildren(svg, overlay);
    this.svg = svg;
    this.overlay = overlay;
    this.figure = { net: figure.net, sets: figure.sets, svg: figure.svg };
  }

  showMessage(text) {
    this.message.textContent = text;
  }

  // The point of the net under a pointer event: east and north in radii of
  // the primitive circle.
  netPosition(event) {
    if (!this.svg || !this.figure) return null;
    const matrix = this.svg.getScreenCTM();
    if (!matrix) return null;
    const point = new DOMPoint(event.clientX, event.clientY).matrixTransform(matrix.inverse());
    const { cx, cy, r } = this.figure.net;
    return { east: (point.x - cx) / r, north: (cy - point.y) / r };
  }

  // A net position in the figure's units, for drawing on the overlay.
  figurePoint(position) {
    const { cx, cy, r } = this.figure.net;
    return { x: cx + position.east * r, y: cy - position.north * r };
  }

  source(id) {
    return this.sources.find((s) => s.id === id);
  }

  async refreshSources() {
    this.sources = await getJson('/api/sources');
    this.emit('sources', this.sources);
  }
}

async function start() {
  // The token of the address is now in the cookie: the address shown loses it.
  if (location.search.includes('token=')) history.replaceState(null, '', '/');
  const [choices, sources] = await Promise.all([getJson('/api/choices'), getJson('/api/sources')]);
  const app = new Workbench(choices, sources);
  window.workbench = app;
  for (const [panel, column] of panels) {
    const element = panel.create(app);
    element.classList.add('panel');
    document.getElementById(column).appendChild(element);
  }
  app.emit('sources', app.sources);
  app.emit('ready');
  app.changed();
}

start().catch((error) => {
  document.getElementById('message').textContent = error.message;
});
