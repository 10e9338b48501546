// SPDX-License-Identifier: GPL-3.0-or-later
// The pages the browser tests serve. Every page runs pages/record.js (inline, so that a page's base
// address does not move it), which records what the page's own scripts see (window.seen). Field ids name the field's part in the form.
import fs from 'node:fs';

const RECORD_SCRIPT = fs.readFileSync(new URL('pages/record.js', import.meta.url), 'utf8');

function page(title, body) {
  return `<!doctype html>
<html><head><meta charset="utf-8"><title>${title}</title></head>
<body style="margin: 40px">
${body}
<script>${RECORD_SCRIPT}</script>
</body></html>`;
}

// Forms whose kind the extension must tell from their password fields alone. Each case: its body,
// the field to focus first (or none), what the request must say besides type and url, and which of
// the answer's passwords each field must end with ('password', 'newPassword', or '' for untouched).
export const FORM_KINDS = {
  'one field, no user name': {
    body: '<form><input id="pw" type="password"></form>',
    request: {form: 'login'},
    values: {pw: 'password'},
  },
  'one new-password field': {
    body: '<form><input id="user" value="dora"><input id="pw" type="password" autocomplete="new-password"></form>',
    request: {login: 'dora', form: 'signup'},
    values: {pw: 'password'},
  },
  'two unmarked fields': {
    body: '<form><input id="user" type="email" value="eve@example.com"><input id="pw" type="password">' +
      '<input id="again" type="password"></form>',
    request: {login: 'eve@example.com', form: 'signup'},
    values: {pw: 'password', again: 'password'},
  },
  'three unmarked fields': {
    body: '<form><input id="old" type="password"><input id="pw" type="password" maxlength="20">' +
      '<input id="again" type="password"></form>',
    request: {form: 'change', field: {maxlength: 20}},
    values: {old: 'password', pw: 'newPassword', again: 'newPassword'},
  },
  'current and one new field': {
    body: '<form><input id="pw" type="password" autocomplete="new-password" minlength="9">' +
      '<input id="old" type="password" autocomplete="current-password"></form>',
    request: {form: 'change', field: {minlength: 9}},
    values: {old: 'password', pw: 'newPassword'},
  },
  'hidden trap field before the real one': {
    body: '<form><input id="user" value="frank"><input id="trap" type="password" style="display: none">' +
      '<input id="pw" type="password"><input id="code" type="text" value="1234"></form>',
    request: {login: 'frank', form: 'login'},
    values: {trap: '', pw: 'password'},
  },
  'the focused form of two': {
    body: '<form><input id="user" value="gina"><input id="pw" type="password"></form>' +
      '<form><input id="newUser" autocomplete="username" value="gina2">' +
      '<input id="new1" type="password" autocomplete="new-password" maxlength="30" minlength="x">' +
      '<input id="new2" type="password" autocomplete="new-password"></form>',
    focus: 'new2',
    request: {login: 'gina2', form: 'signup', field: {maxlength: 30}},
    values: {pw: '', new1: 'password', new2: 'password'},
  },
};

// The handler of the page server: frameOrigin is the other server's origin, for a frame from
// another site.
export function testPages(frameOrigin) {
  const pages = {
    // The page's base and form point elsewhere: the request must still name the tab's address.
    '/login.html': page('Sign in', `
<base href="https://elsewhere.example/">
<form action="https://elsewhere.example/take" method="post">
  <input id="user" name="user" value="alice">
  <input id="password" name="password" type="password">
  <button>Sign in</button>
</form>`),
    '/signup.html': page('Create an account', `
<form>
  <input id="email" type="email" autocomplete="username" value="bob@example.com">
  <input id="new" type="password" autocomplete="new-password"
    passwordrules="minlength: 12; required: upper; required: digit;" minlength="12" maxlength="40"
    pattern="[A-Za-z0-9!]+">
  <input id="confirm" type="password" autocomplete="new-password">
  <button>Create</button>
</form>`),
    '/change.html': page('Change your password', `
<form>
  <input id="user" type="text" autocomplete="username" value="carol" hidden>
  <input id="current" type="password" autocomplete="current-password">
  <input id="new" type="password" autocomplete="new-password" minlength="10" maxlength="64">
  <input id="confirm" type="password" autocomplete="new-password" minlength="10" maxlength="64">
  <button>Change</button>
</form>`),
    '/no-password.html': page('Search', '<form><input id="query" value="cats"><button>Go</button></form>'),
    '/same-origin-frame.html': page('Framed sign-in',
      '<iframe id="frame" src="/login.html" width="500" height="200"></iframe>'),
    '/foreign-frame.html': page('Framed sign-in from elsewhere',
      `<iframe id="frame" src="${frameOrigin}/login.html" width="500" height="200"></iframe>`),
  };
  return (url) => {
    if (url.pathname === '/kind') {
      const kind = FORM_KINDS[url.searchParams.get('case')];
      return kind ? page('Form', kind.body) : null;
    }
    return pages[url.pathname] ?? null;
  };
}
