// Small helpers the panels build their controls with.

export function element(tag, attributes = {}, ...children) {
  const made = document.createElement(tag);
  for (const [key, value] of Object.entries(attributes)) {
    if (key === 'text') made.textContent = value;
    else if (key.startsWith('on')) made.addEventListener(key.slice(2), value);
    else if (value === true) made.setAttribute(key, '');
    else if (value !== false && value !== undefined && value !== null) made.setAttribute(key, value);
  }
  for (const child of children) if (child) made.append(child);
  return made;
}

export function panel(title, id) {
  const section = element('section', { id });
  section.append(element('h2', { text: title }));
  return section;
}

// A labelled row of one control.
export function row(label, control, ...more) {
  const id = control.id || `c${Math.random().toString(36).slice(2)}`;
  control.id = id;
  return element('div', { class: 'row' }, element('label', { for: id, text: label }), control, ...more);
}

export function select(words, value, onchange, name) {
  const control = element('select', { name, onchange: () => onchange(control.value) });
  for (const word of words) {
    const option = element('option', { value: word, text: word === '' ? '(guessed)' : word });
    if (word === value) option.selected = true;
    control.append(option);
  }
  return control;
}

export function checkbox(checked, onchange, name) {
  const control = element('input', { type: 'checkbox', name, onchange: () => onchange(control.checked) });
  control.checked = checked;
  return control;
}

export function numberInput(value, onchange, { min, max, step = 'any', name } = {}) {
  const control = element('input', { type: 'number', min, max, step, name });
  control.value = value;
  control.addEventListener('change', () => {
    if (control.value !== '') onchange(Number(control.value));
  });
  return control;
}

export function textInput(value, onchange, { name, placeholder } = {}) {
  const control = element('input', { type: 'text', name, placeholder });
  control.value = value;
  control.addEventListener('change', () => onchange(control.value));
  return control;
}

export function format(value, decimals = 1) {
  return Number(value).toFixed(decimals);
}
