// Looking: the direction under the pointer (the line, and the plane whose
// pole it is), the density there, and the row of a clicked datum.

import { postJson } from './api.js';
import { axisAt, planeOfPole, pointOf } from './projection.js';
import { element, format, panel } from './ui.js';

const svgNamespace = 'http://www.w3.org/2000/svg';

export function create(app) {
  const section = panel('Looking', 'panel-looking');
  const direction = element('div', { class: 'readout', id: 'pointer-direction', text: '—' });
  const plane = element('div', { class: 'readout', id: 'pointer-plane' });
  const density = element('div', { class: 'readout', id: 'pointer-density' });
  const picked = element('div', { id: 'picked-row' }, element('p', { text: 'Click a symbol to see its row.' }));
  section.append(direction, plane, density, element('h2', { text: 'The datum clicked' }), picked);

  let densityAsked = null;
  let densityBusy = false;
  async function askDensity() {
    if (densityBusy || !densityAsked) return;
    densityBusy = true;
    const asked = densityAsked;
    densityAsked = null;
    try {
      const value = await postJson('/api/density', asked);
      density.textContent = value ? `density ${format(value.value, 2)} ${value.unit}` : '';
    } catch (_) {
      density.textContent = '';
    }
    densityBusy = false;
    askDensity();
  }

  app.figureElement.addEventListener('pointermove', (event) => {
    const position = app.netPosition(event);
    const axis = position && axisAt(app.figure.net, position.east, position.north);
    if (!axis) {
      direction.textContent = '—';
      plane.textContent = '';
      density.textContent = '';
      return;
    }
    const pole = planeOfPole(axis);
    direction.textContent = `line ${format(axis.trend).padStart(5, '0')} / ${format(axis.plunge)}`;
    plane.textContent = `plane of that pole ${format(pole.dipDirection).padStart(5, '0')} / ${format(pole.dip)} (dip direction / dip)`;
    densityAsked = position;
    askDensity();
  });

  let marker = null;
  function mark(row) {
    if (marker) marker.remove();
    marker = null;
    if (!row || !app.overlay) return;
    const at = app.figurePoint(pointOf(app.figure.net, row.trend, row.plunge));
    marker = document.createElementNS(svgNamespace, 'circle');
    marker.setAttribute('cx', at.x);
    marker.setAttribute('cy', at.y);
    marker.setAttribute('r', 2.2);
    marker.setAttribute('fill', 'none');
    marker.setAttribute('stroke', '#d00');
    marker.setAttribute('stroke-width', 0.5);
    marker.id = 'picked-marker';
    app.overlay.append(marker);
  }

  app.figureElement.addEventListener('click', async (event) => {
    if (app.mode === 'window') return;
    const position = app.netPosition(event);
    const axis = position && axisAt(app.figure.net, position.east, position.north);
    if (!axis) return;
    // About eight pixels of the net, as an angle (the equal-area net's scale
    // is at least half a radius per radian).
    const pixels = app.svg.getBoundingClientRect().width / app.svg.viewBox.baseVal.width * app.figure.net.r;
    const tolerance = Math.min(20, Math.max(0.5, (2 * 8 / pixels) * 180 / Math.PI));
    try {
      const row = await postJson('/api/row', { ...app.request(), at: { trend: axis.trend, plunge: axis.plunge, tolerance } });
      if (!row) {
        picked.replaceChildren(element('p', { text: 'No datum there.' }));
        mark(null);
        return;
      }
      const table = element('table', { class: 'cells' });
      table.append(element('tr', {}, element('th', { text: 'file' }), element('td', { text: row.file })));
      table.append(element('tr', {}, element('th', { text: 'line' }), element('td', { text: String(row.line) })));
      for (const column of row.columns) {
        table.append(element('tr', {}, element('th', { text: column }), element('td', { text: row.cells[column] })));
      }
      picked.replaceChildren(table);
      mark(row);
    } catch (error) {
      picked.replaceChildren(element('p', { class: 'error', text: error.message }));
    }
  });
  return section;
}
