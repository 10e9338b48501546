// SPDX-License-Identifier: GPL-3.0-or-later
// Injected into the tab's top frame at each request of the user, never on its own. It finds the
// password form in the page and in the frames of the page's own origin (frames of other origins
// are out of reach and only noted), fills it with the program's answer as a typing user would, and
// shows a short notice. The fields found wait in this extension's own world of the page until the
// answer comes; the passwords are never kept. Injected again at later requests, it keeps what the
// first injection defined.
(() => {
  if (globalThis.quillgatePage) {
    return;
  }
  const NOTICE_MILLISECONDS = 6000;
  const NOTICE_TAG = 'quillgate-notice';

  // The fields found by the latest inspect(), with its request's token.
  let target = null;

  function isFrame(element) {
    return element.tagName === 'IFRAME' || element.tagName === 'FRAME';
  }

  // The document inside a frame element when it has the top page's origin, else null.
  function sameOriginDocument(frame) {
    try {
      const inner = frame.contentDocument;
      return inner && inner.defaultView.origin === window.origin ? inner : null;
    } catch {
      return null;
    }
  }

  function frameOrigin(frame) {
    try {
      const origin = new URL(frame.src, frame.ownerDocument.baseURI).origin;
      return origin === 'null' ? null : origin;
    } catch {
      return null;
    }
  }

  // The top document and those of its frames (at any depth) with its origin; foreign holds the
  // origins of the frames that are not.
  function reachableDocuments() {
    const documents = [];
    const foreign = [];
    const visit = (doc) => {
      documents.push(doc);
      for (const frame of doc.querySelectorAll('iframe, frame')) {
        const inner = sameOriginDocument(frame);
        if (inner) {
          visit(inner);
        } else {
          foreign.push(frameOrigin(frame));
        }
      }
    };
    visit(document);
    return {documents, foreign};
  }

  function isShown(element) {
    return element.getClientRects().length > 0;
  }

  function autocompleteTokens(element) {
    return (element.getAttribute('autocomplete') ?? '').toLowerCase().split(/\s+/);
  }

  function isPasswordField(element) {
    return element.tagName === 'INPUT' && element.type === 'password' && !element.disabled &&
      isShown(element);
  }

  // The focused element, looking into frames of the page's origin.
  function focusedElement() {
    let element = document.activeElement;
    while (element && isFrame(element)) {
      const inner = sameOriginDocument(element);
      if (!inner) {
        return null;
      }
      element = inner.activeElement;
    }
    return element;
  }

  // The inputs of the password field's form, or of its document's inputs outside any form.
  function inputsAround(field) {
    const all = field.form ? [...field.form.elements] : [...field.ownerDocument.querySelectorAll('input')];
    return all.filter((element) => element.tagName === 'INPUT' && element.form === field.form);
  }

  // The form's user-name field: the one marked autocomplete="username", else the last shown text,
  // e-mail or telephone field before its first password field.
  function userNameField(inputs, firstPassword) {
    const marked = inputs.find((input) => autocompleteTokens(input).includes('username'));
    if (marked) {
      return marked;
    }
    const before = inputs.filter((input) =>
      ['text', 'email', 'tel'].includes(input.type) && !input.disabled && isShown(input) &&
      (input.compareDocumentPosition(firstPassword) & Node.DOCUMENT_POSITION_FOLLOWING));
    return before.at(-1) ?? null;
  }

  // The rules the page states on a password field, only those present and valid.
  function fieldRules(field) {
    const rules = {};
    if (field.hasAttribute('passwordrules')) {
      rules.passwordrules = field.getAttribute('passwordrules');
    }
    if (field.hasAttribute('minlength') && field.minLength >= 0) {
      rules.minlength = field.minLength;
    }
    if (field.hasAttribute('maxlength') && field.maxLength >= 0) {
      rules.maxlength = field.maxLength;
    }
    if (field.hasAttribute('pattern')) {
      rules.pattern = field.getAttribute('pattern');
    }
    return Object.keys(rules).length > 0 ? rules : null;
  }

  // The kind of a form from its password fields: which of them take the current password and which
  // a new one.
  function classify(fields) {
    const marked = (field, token) => autocompleteTokens(field).includes(token);
    if (fields.length === 1) {
      return marked(fields[0], 'new-password')
        ? {form: 'signup', current: [], fresh: fields}
        : {form: 'login', current: fields, fresh: []};
    }
    const current = fields.find((field) => marked(field, 'current-password')) ??
      (fields.length >= 3 ? fields[0] : null);
    if (current) {
      return {form: 'change', current: [current], fresh: fields.filter((field) => field !== current)};
    }
    return {form: 'signup', current: [], fresh: fields};
  }

  // Finds the form to fill: the focused password field's, else the first one's. Returns what the
  // request needs ({form, login, field}), or {refusal} when there is nothing to fill here.
  function inspect(token) {
    target = null;
    const {documents, foreign} = reachableDocuments();
    const fields = documents.flatMap((doc) => [...doc.querySelectorAll('input')]).filter(isPasswordField);
    if (fields.length === 0) {
      return foreign.length > 0
        ? {refusal: 'foreign-frame', frameOrigin: foreign.find((origin) => origin) ?? null}
        : {refusal: 'no-field'};
    }
    const focused = focusedElement();
    const anchor = fields.includes(focused) ? focused : fields[0];
    const group = fields.filter((field) =>
      field.form === anchor.form && field.ownerDocument === anchor.ownerDocument);
    const kind = classify(group);
    const userName = userNameField(inputsAround(anchor), group[0]);
    target = {token, current: kind.current, fresh: kind.fresh};
    const found = {form: kind.form};
    if (userName) {
      found.login = userName.value;
    }
    const rules = fieldRules(kind.fresh[0] ?? kind.current[0]);
    if (rules) {
      found.field = rules;
    }
    return found;
  }

  // Sets the field's value as typing would: focus, the value through the element's own setter (so
  // that frameworks which watch the property see a change), then input and change events.
  function typeInto(field, value) {
    field.focus();
    const view = field.ownerDocument.defaultView;
    Object.getOwnPropertyDescriptor(view.HTMLInputElement.prototype, 'value').set.call(field, value);
    field.dispatchEvent(new Event('input', {bubbles: true, composed: true}));
    field.dispatchEvent(new Event('change', {bubbles: true}));
  }

  // Fills the fields found for token with passwords ({current, fresh}) and tells message; tells why
  // not when the page changed since.
  function fill(token, passwords, message) {
    const fields = target ? [...target.current, ...target.fresh] : [];
    if (!target || target.token !== token || !fields.every((field) => field.isConnected)) {
      notify('The page changed while Korvane Quillgate was answering; nothing was filled.');
      return false;
    }
    for (const field of target.current) {
      typeInto(field, passwords.current);
    }
    for (const field of target.fresh) {
      typeInto(field, passwords.fresh);
    }
    target = null;
    notify(message);
    return true;
  }

  // A box at the top of the page for a few seconds, in a shadow tree of its own so that the page's
  // styles do not reach it. Open, as it shows nothing the page may not read.
  function notify(message) {
    document.querySelector(NOTICE_TAG)?.remove();
    const host = document.createElement(NOTICE_TAG);
    host.style.setProperty('all', 'initial', 'important');
    const shadow = host.attachShadow({mode: 'open'});
    const style = document.createElement('style');
    style.textContent = `
      div { position: fixed; top: 12px; left: 50%; transform: translateX(-50%); z-index: 2147483647;
        max-width: 36em; padding: 10px 16px; border-radius: 6px; background: #203040; color: #fff;
        font: 14px/1.4 sans-serif; box-shadow: 0 2px 10px rgba(0, 0, 0, 0.35); }`;
    const box = document.createElement('div');
    box.setAttribute('role', 'status');
    box.textContent = message;
    shadow.append(style, box);
    document.documentElement.append(host);
    setTimeout(() => host.remove(), NOTICE_MILLISECONDS);
  }

  globalThis.quillgatePage = {inspect, fill, notify};
})();
