// SPDX-License-Identifier: GPL-3.0-or-later
// Loaded by every test page: records what the page's own scripts see of a fill, in window.seen.
// events: the input and change events that bubbled up to the document, as "type:field id";
// frameworkChanges: the fields whose change a framework that tracks the value property (as React
// does) would notice; notices: the text of each notice the extension showed.
window.seen = {events: [], frameworkChanges: [], notices: []};

for (const type of ['input', 'change']) {
  document.addEventListener(type, (event) => window.seen.events.push(`${type}:${event.target.id}`));
}

// The framework's tracker: it remembers every value set through the element's own property and,
// at an input event, reports a change only when the value differs from the one it remembers.
function trackValue(input) {
  const native = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value');
  let tracked = input.value;
  Object.defineProperty(input, 'value', {
    configurable: true,
    get() { return native.get.call(this); },
    set(value) { tracked = String(value); native.set.call(this, value); },
  });
  input.addEventListener('input', () => {
    if (input.value !== tracked) {
      tracked = input.value;
      window.seen.frameworkChanges.push(input.id);
    }
  });
}
document.querySelectorAll('input').forEach(trackValue);

new MutationObserver((mutations) => {
  for (const mutation of mutations) {
    for (const node of mutation.addedNodes) {
      const status = node.shadowRoot?.querySelector('[role=status]');
      if (status) {
        window.seen.notices.push(status.textContent);
      }
    }
  }
}).observe(document.documentElement, {childList: true});
