// SPDX-License-Identifier: GPL-3.0-or-later
// The whole way on the real program: a login page in a real browser, the extension, the real
// native host, which starts the tray program on a private Xvfb display, and the program's window,
// where the user types the master password. Each password field ends with exactly what
// quillgate-cli derives for the page's site and login; the same page on a look-alike host gets
// another password, only after the user agreed in the window; the browser's profile keeps none.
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
const started = Date.now();

const LOGIN_PAGE = `<!doctype html><html><head><meta charset="utf-8"><title>Sign in</title></head>
<body><form><input id="user" autocomplete="username" value="${LOGIN}">
<input id="pw" type="password" autocomplete="current-password"></form></body></html>`;

// What quillgate-cli gives for url and login, with the data folder the program has.
function derive(url, login) {
  const password = execFileSync(process.env.KV_QUILLGATE_CLI, ['derive', url, login],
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

async function fieldHolds(expected) {
  await waitFor(`the password field to hold ${expected.length} characters of the program's`,
    async () => (await page.$eval('#pw', (field) => field.value)) === expected, 60);
}

async function fillOn(origin) {
  await page.goto(`${origin}/login`);
  await page.$eval('#pw', (field) => { field.value = ''; });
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
  server = await startPageServer((url) => (url.pathname === '/login' ? LOGIN_PAGE : null));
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

test('a look-alike host is filled only on the user\'s word, with a password of its own', async () => {
  await fillOn(`http://localhost:${server.port}`);
  const question = await windowTitled('Korvane Quillgate');
  await typeInto(question, 'key', 'alt+f');
  const own = derive('http://localhost', LOGIN);
  assert.notEqual(own, derived[0]);
  await fieldHolds(own);
});

test('the browser\'s profile keeps no password', async () => {
  await session.close();
  session = null;
  for (const password of derived) {
    assert.deepEqual(filesHolding([path.join(root, 'profile'), path.join(root, 'home')], password), []);
  }
});
