// Statistics: the figures of orivex stats for each data set and set drawn.

import { postJson } from './api.js';
import { element, format, panel } from './ui.js';

function axisText(axis) {
  return axis ? `${format(axis.trend).padStart(5, '0')} / ${format(axis.plunge)}` : '—';
}

export function create(app) {
  const section = panel('Statistics', 'panel-statistics');
  const body = element('div', { id: 'statistics' });
  section.append(body);
  let timer = null;
  let asked = 0;

  async function refresh() {
    const ticket = ++asked;
    try {
      const sets = await postJson('/api/statistics', app.request());
      if (ticket !== asked) return;
      body.replaceChildren(...sets.map((set) => {
        const s = set.statistics;
        const table = element('table', { class: 'cells stats', 'data-set': set.name });
        const add = (label, value) => table.append(element('tr', {}, element('th', { text: label }), element('td', { text: value })));
        if (!s) {
          add('n', '0');
        } else {
          add('n', `${s.n} (${s.lines} lines, ${s.planes} planes)`);
          add('eigenvalues', s.eigenvalues.map((v) => format(v, 3)).join(', '));
          s.eigenvectors.forEach((v, i) => add(`S${i + 1}`, axisText(v)));
          add('Woodcock K, C', `${format(s.woodcock_k, 2)}, ${format(s.woodcock_c, 2)}`);
          if (s.girdle) add('girdle', `${format(s.girdle.dip_direction).padStart(5, '0')} / ${format(s.girdle.dip)}`);
          if (s.fisher) add('Fisher mean', `${axisText(s.fisher)}, k ${format(s.fisher.k, 1)}, α95 ${format(s.fisher.alpha95, 1)}°`);
          if (s.density) add('density maximum', `${format(s.density.maximum, 2)} ${s.density.unit}`);
        }
        return element('div', {}, element('h2', { text: set.name, style: `color: ${set.color}` }), table);
      }));
    } catch (error) {
      if (ticket === asked) body.replaceChildren(element('p', { class: 'error', text: error.message }));
    }
  }

  app.on('figure', () => {
    clearTimeout(timer);
    timer = setTimeout(refresh, 150);
  });
  return section;
}
