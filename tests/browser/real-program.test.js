// SPDX-License-Identifier: GPL-3.0-or-later
// The whole way on the real program: a login page in a real browser, the extension, the real
// native host, which starts the tray program on a private Xvfb display, and the program's window,
// where the user types the master password. Each password field ends with exactly what
// quillgate-cli derives for the page's site and login; the same page on a look-alike host gets
// another password, only after the user agreed in the window, and a sign-up page's rules are met
// and kept; a change-password page gets the next version, kept only on the user's word; the
// browser's profile keeps no password.
// KV_BROWSER: chromium (headless, its toolbar button) or firefox (visible, Alt+Shift+U).
// KV_QUILLGATE_CLI and KV_BROWSER_HOST: the programs under test (the host finds the tray program
// beside itself).
import assert from 'node:assert/strict';
import {execFile, execFileSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import process from 'node:process';
import {promisify} from 'node:util';
import {after, before, test} from 'node:test';

import {filesHolding, launchBrowser, makeScratch, startDisplay, startPageServer, waitFor} from
  './harness.js';

const run = promisify(execFile);
const kind = process.env.KV_BROWSER ?? 'chromium';
const visible = kind === 'firefox';
const MASTER = 'correct horse 7';
const LOGIN = 'alice';

const root = makeScratch(`quillgate-real-${kind}`);
const dataHome = path.join(root, 'data');
const data = path.join(dataHome, 'Korvane Quillgate');
let display = null;
let server = null;
let session = null;
let page = null;
const derived = [];
let signUp = null; // what the sign-up page got
let next = null; // the change form's new password
const started = Date.now();

function form(fields) {
  return `<!doctype html><html><head><meta charset="utf-8"><title>Quillgate test</title></head>
<body><form><input id="user" autocomplete="username" value="${LOGIN}">${fields}</form></body></html>`;
}
const PAGES = {
  '/login': form('<input id="pw" type="password" autocomplete="current-password">'),
  '/signup': form('<input id="pw" type="password" autocomplete="new-password" maxlength="32" ' +
    'passwordrules="minlength: 20; required: upper; required: digit; required: [!#%];">' +
    '<input id="again" type="password" autocomplete="new-password">'),
  '/change': form('<input id="old" type="password" autocomplete="current-password">' +
    '<input id="pw" type="password" autocomplete="new-password">' +
    '<input id="again" type="password" autocomplete="new-password">'),
};

// What quillgate-cli gives for url and login, with the data folder the program has.
function derive(url, login, ...options) {
  const password = execFileSync(process.env.KV_QUILLGATE_CLI, ['derive', ...options, url, login],
    {input: `${MASTER}\n`, env: {...process.env, XDG_DATA_HOME: dataHome}}).toString().trim();
  assert.ok(password.length > 0);
  derived.push(password);
  return password;
}

function xdotool(...args) {
  return run('xdotool', args, {env: {...process.env, DISPLAY: display.display}});
}

// The visible window of that exact title, as its X id.
async function windowTitled(title) {
  return waitFor(`the window "${title}"`, async () => {
    const found = await xdotool('search', '--onlyvisible', '--name', `^${title}$`).catch(() => null);
    return found?.stdout.trim().split('\n').filter(Boolean).at(-1);
  }, 60);
}

async function typeInto(window, ...keys) {
  await xdotool('windowfocus', '--sync', window);
  await xdotool(...keys);
}

function valueOf(id) {
  return page.$eval(`#${id}`, (field) => field.value);
}

async function fieldHolds(expected, id = 'pw') {
  await waitFor(`the field ${id} to hold ${expected.length} characters of the program's`,
    async () => (await valueOf(id)) === expected, 60);
}

async function fillOn(origin, pagePath = '/login') {
  await page.goto(`${origin}${pagePath}`);
  await session.trigger(page);
}

// The tray programs the host started for this test's data folder.
function trayPrograms() {
  return fs.readdirSync('/proc').filter((pid) => /^\d+$/.test(pid)).filter((pid) => {
    try {
      return fs.readlinkSync(`/proc/${pid}/exe`).endsWith('/quillgate') &&
        fs.readFileSync(`/proc/${pid}/environ`).includes(Buffer.from(dataHome));
    } catch {
      return false;
    }
  });
}

before(async () => {
  fs.mkdirSync(data, {recursive: true});
  // Listed: the site of the page's host and its login; no box about a missing tray.
  fs.writeFileSync(path.join(data, 'urls.db'), '1:http://127.0.0.1\r\n');
  fs.writeFileSync(path.join(data, 'logins.db'), `1:${LOGIN}\r\n`);
  fs.writeFileSync(path.join(data, 'config.ini'), '[Tray]\r\nWaitAtStart=86400\r\n[Sites]\r\nLines=typed\r\n');
  display = await startDisplay(root);
  server = await startPageServer((url) => PAGES[url.pathname] ?? null);
  session = await launchBrowser({
    kind, root, visible, display: display.display,
    host: {
      command: [process.env.KV_BROWSER_HOST],
      env: {DISPLAY: display.display, XDG_DATA_HOME: dataHome, XDG_CONFIG_HOME: path.join(root, 'config'),
        QT_QPA_PLATFORM: 'xcb'},
    },
  });
  page = session.page;
});

after(async () => {
  await session?.close();
  for (const pid of trayPrograms()) {
    process.kill(Number(pid), 'SIGTERM');
  }
  await waitFor('the tray program to end', () => trayPrograms().length === 0, 30).catch(() => {});
  await server?.close();
  await display?.stop();
  fs.rmSync(root, {recursive: true, force: true});
  console.log(`real program with ${kind}: ${((Date.now() - started) / 1000).toFixed(1)} s in all`);
});

test('the first fill starts the program, which asks for the master password in its window', async () => {
  const origin = `http://127.0.0.1:${server.port}`;
  await fillOn(origin);
  const window = await windowTitled('Korvane Quillgate v1.5');
  await typeInto(window, 'type', '--delay', '20', MASTER);
  await typeInto(window, 'key', 'Return');
  await fieldHolds(derive('http://127.0.0.1', LOGIN));
  assert.equal(trayPrograms().length, 1);
});

test('with the master password in the open window, the next fill needs nothing more', async () => {
  await fillOn(`http://127.0.0.1:${server.port}`);
  await fieldHolds(derived[0]);
});

test('a change form gets the next version, which is kept on the user\'s word', async () => {
  await fillOn(`http://127.0.0.1:${server.port}`, '/change');
  next = derive('http://127.0.0.1', LOGIN, '--counter', '2');
  await fieldHolds(next);
  await fieldHolds(next, 'again');
  await fieldHolds(derived[0], 'old');
  const question = await windowTitled('Korvane Quillgate');
  await typeInto(question, 'key', 'alt+r');
  await waitFor('the question to close', async () =>
    !(await xdotool('search', '--onlyvisible', '--name', '^Korvane Quillgate$').catch(() => null)));
});

test('a sign-up page on a look-alike host is filled only on the user\'s word, with a password ' +
  'of its own that meets the page\'s rules', async () => {
  await fillOn(`http://localhost:${server.port}`, '/signup');
  const question = await windowTitled('Korvane Quillgate');
  await typeInto(question, 'key', 'alt+f');
  signUp = await waitFor('the sign-up password', async () => (await valueOf('pw')) || null, 60);
  assert.equal(await valueOf('again'), signUp);
  assert.match(signUp, /^(?=.*[A-Z])(?=.*[0-9])(?=.*[!#%])[!-~]{20,32}$/);
  assert.ok(!derived.includes(signUp));
  derived.push(signUp);
});

test('closing the window keeps the new site\'s rules and the new version for quillgate-cli', async () => {
  await typeInto(await windowTitled('Korvane Quillgate v1.5'), 'key', 'Escape');
  await waitFor('the window to save', () => fs.readFileSync(path.join(data, 'urls.db'), 'utf8')
    .includes('http://localhost'), 30);
  assert.equal(derive('http://localhost', LOGIN), signUp);
  assert.equal(derive('http://127.0.0.1', LOGIN), next);
});

test('the browser\'s profile keeps no password', async () => {
  await session.close();
  session = null;
  for (const password of derived) {
    assert.deepEqual(filesHolding([path.join(root, 'profile'), path.join(root, 'home')], password), []);
  }
});
