// Data: the files the server holds (named on the command line or chosen
// here and uploaded) and the data sets of the figure, each a file with its
// column mapping (convention, columns, by, where), named and coloured.

import { upload } from './api.js';
import { checkbox, element, panel, row, select, textInput } from './ui.js';

export function create(app) {
  const section = panel('Data', 'panel-data');
  const chooser = element('input', { type: 'file', multiple: true, name: 'upload', accept: '.orx,.ORX,.csv,.tsv,.txt' });
  const uploadError = element('div', { class: 'error', id: 'upload-error' });
  chooser.addEventListener('change', async () => {
    uploadError.textContent = '';
    for (const file of chooser.files) {
      try {
        const added = await upload(file);
        await app.refreshSources();
        app.description.data.push({ source: added.id });
        render();
        app.changed();
      } catch (error) {
        uploadError.textContent = error.message;
      }
    }
    chooser.value = '';
  });
  const list = element('div', { id: 'data-sets' });
  const adder = element('div', { class: 'row' });
  section.append(row('Open a file', chooser), uploadError, list, adder);

  function dataSetControls(entry, index) {
    const source = app.source(entry.source);
    const box = element('fieldset', { class: 'data-set' });
    box.append(element('legend', { text: source ? source.name : `file ${entry.source}` }));
    if (source && source.error) box.append(element('div', { class: 'error', text: source.error }));
    else if (source && source.table) box.append(element('div', { text: `columns: ${source.columns.join(', ')}` }));
    const set = (key, value) => {
      if (value === '' || value === undefined || value === null) delete entry[key];
      else entry[key] = value;
      // The sets may be others now: their colours start again.
      app.description.colors = {};
      app.changed();
    };
    box.append(row('Name', textInput(entry.name || '', (v) => set('name', v.trim()), { name: 'name', placeholder: 'the file\'s name' })));
    if (source && source.table) {
      box.append(row('Convention', select(['', ...app.choices.convention.words], entry.convention || '', (v) => set('convention', v), 'convention')));
      box.append(row('Columns', textInput(entry.columns || '', (v) => set('columns', v.trim()), { name: 'columns', placeholder: 'guessed, or A,B' })));
      box.append(row('Delimiter', select(['', ',', ';', '|', 'tab'], entry.delimiter || '', (v) => set('delimiter', v), 'delimiter')));
      box.append(row('Decimal comma', checkbox(Boolean(entry.decimal_comma), (v) => set('decimal_comma', v || ''), 'decimal_comma')));
      const columns = source.columns || [];
      box.append(row('Sets by', select(['(none)', ...columns], entry.by || '(none)', (v) => set('by', v === '(none)' ? '' : v), 'by')));
      const whereColumn = Object.keys(entry.where || {})[0] || '(none)';
      const whereValues = whereColumn === '(none)' ? '' : entry.where[whereColumn].join(',');
      let column = whereColumn;
      let values = whereValues;
      const applyWhere = () => {
        const chosen = values.split(',').map((v) => v.trim()).filter((v) => v);
        set('where', column === '(none)' || !chosen.length ? '' : { [column]: chosen });
      };
      box.append(row('Only where',
        select(['(none)', ...columns], whereColumn, (v) => { column = v; applyWhere(); }, 'where-column'),
        textInput(whereValues, (v) => { values = v; applyWhere(); }, { name: 'where-values', placeholder: 'A,B' })));
    }
    box.append(element('button', {
      text: 'Remove', onclick: () => {
        app.description.data.splice(index, 1);
        render();
        app.changed();
      },
    }));
    return box;
  }

  function render() {
    list.replaceChildren(...app.description.data.map(dataSetControls));
    const used = new Set(app.description.data.map((d) => d.source));
    const unused = app.sources.filter((s) => !used.has(s.id));
    adder.replaceChildren();
    if (unused.length) {
      const choice = select(unused.map((s) => s.name), unused[0].name, () => {}, 'add-source');
      adder.append(choice, element('button', {
        text: 'Add to the figure', onclick: () => {
          const source = app.sources.find((s) => s.name === choice.value);
          app.description.data.push({ source: source.id });
          render();
          app.changed();
        },
      }));
    }
  }

  app.on('ready', () => {
    if (!app.description.data.length) {
      for (const source of app.sources) app.description.data.push({ source: source.id });
    }
    render();
  });
  app.on('sources', render);
  return section;
}
