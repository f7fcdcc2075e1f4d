// The figure: every key of a figure file's net, page and layers as a
// control, with the words and ranges the server's choice tables give; the
// colour of each data set drawn.

import { checkbox, element, numberInput, panel, row, select, textInput } from './ui.js';

export function create(app) {
  const choices = app.choices;
  const ranges = choices.ranges;
  const section = panel('Figure', 'panel-figure');
  const net = app.description.net;
  const page = app.description.page;
  const look = {
    density: { on: true, method: choices.method.default, sigma: 3, grid: 50, average: true, levels: 'auto', draw: choices.draw.default, colormap: choices.colormap.default, contour_labels: false, each_set: false },
    points: { on: true, symbol: '(by kind)', size: 0, filled: true },
    circles: { on: false, width: 0, dash: choices.dash.default },
    cones: '',
    eigen: false,
    mean: false,
    maximum: false,
  };

  // The layers of the controls, in the order they are drawn.
  function layers() {
    const list = [];
    const d = look.density;
    if (d.on) {
      const layer = { kind: 'density', method: d.method, grid: d.grid, draw: d.draw, colormap: d.colormap, contour_labels: d.contour_labels, each_set: d.each_set };
      // A sigma belongs to the methods of a significance level, the
      // smoothing of the counts to the cone alone (as the figure file has it).
      if (d.method === 'kamb' || d.method === 'fisher-kernel') layer.sigma = d.sigma;
      if (d.method === 'cone') layer.average = d.average;
      const levels = d.levels.trim();
      layer.levels = levels === '' || levels === 'auto' ? 'auto' : levels.split(/[\s,]+/).filter((v) => v).map(Number);
      list.push(layer);
    }
    if (look.points.on) {
      const layer = { kind: 'points', filled: look.points.filled };
      if (look.points.symbol !== '(by kind)') layer.symbol = look.points.symbol;
      if (look.points.size > 0) layer.size = look.points.size;
      list.push(layer);
    }
    if (look.circles.on) {
      const layer = { kind: 'great-circles', dash: look.circles.dash };
      if (look.circles.width > 0) layer.width = look.circles.width;
      list.push(layer);
    }
    const cones = look.cones.split(';').map((c) => c.split(/[\s,/]+/).filter((v) => v).map(Number)).filter((c) => c.length);
    if (cones.length) list.push({ kind: 'small-circles', cones });
    for (const kind of ['eigen', 'mean', 'maximum']) if (look[kind]) list.push({ kind });
    return list;
  }

  function changed() {
    app.description.layer = layers();
    app.changed();
  }
  const setter = (object, key) => (value) => { object[key] = value; changed(); };
  const netKey = (key) => (value) => {
    if (value === '' || value === null) delete net[key];
    else net[key] = value;
    changed();
  };

  const netBox = element('fieldset', {}, element('legend', { text: 'Net' }));
  netBox.append(
    row('Projection', select(choices.projection.words, choices.projection.default, netKey('projection'), 'projection')),
    row('Hemisphere', select(choices.hemisphere.words, choices.hemisphere.default, netKey('hemisphere'), 'hemisphere')),
    row('Net grid', checkbox(false, netKey('grid'), 'net-grid')),
    row('Ticks', checkbox(false, netKey('ticks'), 'ticks')),
    row('Header', checkbox(true, netKey('header'), 'header')),
    row('Title', textInput('', netKey('title'), { name: 'title' })),
    row('Rotate', textInput('', (v) => netKey('rotate')(v.trim() ? v.split(/[\s,/]+/).filter((x) => x).map(Number) : ''), { name: 'rotate', placeholder: 'trend, plunge, angle' })),
  );
  const pageBox = element('fieldset', {}, element('legend', { text: 'Page' }));
  pageBox.append(
    row('Width (mm)', numberInput(120, (v) => { page.width = v; changed(); }, { min: ranges.width[0], max: ranges.width[1], name: 'width' })),
    row('Symbol (mm)', numberInput(1.5, (v) => { page.symbol_size = v; changed(); }, { min: ranges.symbol_size[0], max: ranges.symbol_size[1], step: 0.1, name: 'symbol_size' })),
    row('PNG dpi', numberInput(300, (v) => { page.dpi = v; changed(); }, { min: ranges.dpi[0], max: ranges.dpi[1], step: 1, name: 'dpi' })),
    row('PNG transparent', checkbox(false, (v) => { page.transparent = v; changed(); }, 'transparent')),
  );

  const d = look.density;
  const densityBox = element('fieldset', {}, element('legend', { text: 'Density' }));
  densityBox.append(
    row('Draw density', checkbox(d.on, setter(d, 'on'), 'density')),
    row('Method', select(choices.method.words, d.method, setter(d, 'method'), 'method')),
    row('Sigma', numberInput(d.sigma, setter(d, 'sigma'), { min: ranges.sigma[0], max: ranges.sigma[1], step: 0.5, name: 'sigma' })),
    row('Grid', numberInput(d.grid, setter(d, 'grid'), { min: ranges.grid[0], max: ranges.grid[1], step: 2, name: 'grid' })),
    row('Averaged', checkbox(d.average, setter(d, 'average'), 'average')),
    row('Levels', textInput(d.levels, setter(d, 'levels'), { name: 'levels', placeholder: 'auto, or 2,4,6' })),
    row('Drawn as', select(choices.draw.words, d.draw, setter(d, 'draw'), 'draw')),
    row('Colour map', select(choices.colormap.words, d.colormap, setter(d, 'colormap'), 'colormap')),
    row('Labels', checkbox(d.contour_labels, setter(d, 'contour_labels'), 'contour_labels')),
    row('Each set', checkbox(d.each_set, setter(d, 'each_set'), 'each_set')),
  );
  const p = look.points;
  const pointsBox = element('fieldset', {}, element('legend', { text: 'Points and circles' }));
  pointsBox.append(
    row('Points', checkbox(p.on, setter(p, 'on'), 'points')),
    row('Symbol', select(['(by kind)', ...choices.symbol.words], p.symbol, setter(p, 'symbol'), 'symbol')),
    row('Filled', checkbox(p.filled, setter(p, 'filled'), 'filled')),
    row('Size (mm)', numberInput(0, setter(p, 'size'), { min: 0, max: ranges.symbol_size[1], step: 0.1, name: 'size' })),
    row('Great circles', checkbox(look.circles.on, setter(look.circles, 'on'), 'great-circles')),
    row('Line (mm)', numberInput(0, setter(look.circles, 'width'), { min: 0, max: 5, step: 0.05, name: 'line-width' }), select(choices.dash.words, look.circles.dash, setter(look.circles, 'dash'), 'dash')),
  );
  const constructionsBox = element('fieldset', {}, element('legend', { text: 'Constructions' }));
  constructionsBox.append(
    row('Cones', textInput('', setter(look, 'cones'), { name: 'cones', placeholder: 'T,P,A; T,P,A' })),
    row('Eigenvectors', checkbox(false, setter(look, 'eigen'), 'eigen')),
    row('Fisher mean', checkbox(false, setter(look, 'mean'), 'mean')),
    row('Maximum', checkbox(false, setter(look, 'maximum'), 'maximum')),
  );
  const coloursBox = element('fieldset', { id: 'set-colours' }, element('legend', { text: 'Colours of the sets' }));
  section.append(netBox, pageBox, densityBox, pointsBox, constructionsBox, coloursBox);

  app.on('figure', (figure) => {
    const shown = figure.sets.map((s) => s.name).join('\n');
    if (coloursBox.dataset.shown === shown) return;
    coloursBox.dataset.shown = shown;
    coloursBox.replaceChildren(element('legend', { text: 'Colours of the sets' }));
    for (const set of figure.sets) {
      const colour = element('input', { type: 'color', name: `color-${set.name}` });
      colour.value = set.color;
      colour.addEventListener('change', () => {
        app.description.colors[set.name] = colour.value;
        app.changed();
      });
      coloursBox.append(row(`${set.name} (${set.count})`, colour));
    }
  });
  app.description.layer = layers();
  return section;
}
