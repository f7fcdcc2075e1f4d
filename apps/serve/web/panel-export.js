// Export: the figure shown as SVG, PDF or PNG, and its figure file (TOML)
// with the tables it names that exist only here (uploads, sets by hand),
// to be saved side by side: orivex figure NAME.toml draws it again.

import { download, postForBlob, postJson } from './api.js';
import { element, panel, row, textInput } from './ui.js';

export function create(app) {
  const section = panel('Export', 'panel-export');
  let name = 'figure';
  const nameInput = textInput(name, (v) => { name = v.trim() || 'figure'; }, { name: 'export-name' });
  const buttons = element('div', { class: 'row' });
  for (const format of ['svg', 'pdf', 'png']) {
    buttons.append(element('button', {
      id: `export-${format}`, text: format.toUpperCase(),
      onclick: async () => {
        try {
          download(await postForBlob(`/api/export?format=${format}`, app.request()), `${name}.${format}`);
        } catch (error) {
          app.showMessage(error.message);
        }
      },
    }));
  }
  buttons.append(element('button', {
    id: 'export-toml', text: 'Figure file (TOML)',
    onclick: async () => {
      try {
        const answer = await postJson(`/api/export-figure?name=${encodeURIComponent(name)}`, app.request());
        for (const file of answer.files) download(new Blob([file.text], { type: 'text/plain' }), file.name);
      } catch (error) {
        app.showMessage(error.message);
      }
    },
  }));
  section.append(row('Name', nameInput), buttons);
  return section;
}
