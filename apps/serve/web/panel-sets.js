// Sets by hand: a window is a cone about an axis clicked on the net, its
// angle set by dragging; the data inside go to the named set. The sets are
// the table's set column, drawn as sets of their own (a by grouping) and
// exported as the table with that column.

import { download, postForBlob } from './api.js';
import { axialAngle, axisAt, smallCircle } from './projection.js';
import { element, format, panel, row, textInput } from './ui.js';

const svgNamespace = 'http://www.w3.org/2000/svg';

export function create(app) {
  const section = panel('Sets by hand', 'panel-sets');
  let setName = 'S1';
  const name = textInput(setName, (v) => { setName = v.trim(); }, { name: 'set-name' });
  const drawButton = element('button', { id: 'draw-window', text: 'Draw a window' });
  // The data file the windows take their data from (a set is of one file).
  const target = element('select', { name: 'window-data' });
  let known = [];
  function listTargets() {
    const chosen = target.value;
    target.replaceChildren(...app.description.data.map((d) => {
      const source = app.source(d.source);
      return element('option', { value: String(d.source), text: source ? source.name : String(d.source) });
    }));
    const values = [...target.options].map((o) => o.value);
    // A file just added is the one chosen.
    const added = values.filter((v) => !known.includes(v));
    known = values;
    target.value = added.length ? added[added.length - 1] : values.includes(chosen) ? chosen : values[values.length - 1] || '';
  }
  const list = element('ul', { class: 'plain', id: 'windows' });
  const exports = element('div', { id: 'set-exports' });
  section.append(row('Data', target), row('Set', name, drawButton), element('p', { text: 'Press on the net at the window\'s axis and drag out its angle.' }), list, exports);

  app.mode = 'look';
  drawButton.addEventListener('click', () => {
    app.mode = app.mode === 'window' ? 'look' : 'window';
    drawButton.classList.toggle('active', app.mode === 'window');
  });

  function circlePath(axis, angle) {
    let d = '';
    for (const run of smallCircle(app.figure.net, axis, angle)) {
      run.forEach((position, i) => {
        const p = app.figurePoint(position);
        d += `${i ? 'L' : 'M'}${p.x.toFixed(3)} ${p.y.toFixed(3)}`;
      });
    }
    return d;
  }

  function drawWindow(window, id) {
    if (!app.overlay) return null;
    const path = document.createElementNS(svgNamespace, 'path');
    path.setAttribute('d', circlePath(window, window.angle));
    path.setAttribute('fill', 'none');
    path.setAttribute('stroke', '#333');
    path.setAttribute('stroke-width', 0.4);
    path.setAttribute('stroke-dasharray', '1.2 0.8');
    path.classList.add('window');
    if (id) path.id = id;
    app.overlay.append(path);
    return path;
  }

  function render() {
    list.replaceChildren(...app.windows.map((window) => element('li', {},
      element('span', { text: `${window.set}: ${format(window.trend).padStart(5, '0')} / ${format(window.plunge)}, ${format(window.angle)}° (${app.source(window.source).name})` }),
      element('button', {
        text: 'Remove', onclick: () => {
          app.windows = app.windows.filter((w) => w !== window);
          render();
          app.changed();
        },
      }))));
    const sources = [...new Set(app.windows.map((w) => w.source))];
    exports.replaceChildren(...sources.map((id) => {
      const source = app.source(id);
      const stem = source.name.replace(/^.*\//, '').replace(/\.[^.]*$/, '');
      return element('button', {
        class: 'export-sets', 'data-source': id, text: `Export ${stem}-sets.csv`,
        onclick: async () => {
          try {
            download(await postForBlob(`/api/export-table?source=${id}`, app.request()), `${stem}-sets.csv`);
          } catch (error) {
            app.showMessage(error.message);
          }
        },
      });
    }));
  }

  let dragging = null;
  app.figureElement.addEventListener('pointerdown', (event) => {
    if (app.mode !== 'window' || !app.figure) return;
    const position = app.netPosition(event);
    const axis = position && axisAt(app.figure.net, position.east, position.north);
    if (!axis) return;
    event.preventDefault();
    app.figureElement.setPointerCapture(event.pointerId);
    dragging = { axis, angle: 0, path: null };
  });
  app.figureElement.addEventListener('pointermove', (event) => {
    if (!dragging) return;
    const position = app.netPosition(event);
    const here = position && axisAt(app.figure.net, position.east, position.north);
    if (!here) return;
    dragging.angle = Math.min(90, axialAngle(dragging.axis, here));
    if (dragging.path) dragging.path.remove();
    dragging.path = drawWindow({ ...dragging.axis, angle: dragging.angle }, 'window-drawn');
  });
  app.figureElement.addEventListener('pointerup', () => {
    if (!dragging) return;
    const { axis, angle } = dragging;
    dragging = null;
    if (angle < 0.5 || !setName) return;
    if (!target.value) return;
    app.windows.push({ source: Number(target.value), set: setName, trend: axis.trend, plunge: axis.plunge, angle });
    const number = /^(.*?)(\d+)$/.exec(setName);
    if (number) {
      setName = number[1] + (Number(number[2]) + 1);
      name.value = setName;
    }
    render();
    app.changed();
  });

  app.on('figure', () => {
    listTargets();
    for (const window of app.windows) drawWindow(window);
  });
  return section;
}
