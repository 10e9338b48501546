// SPDX-License-Identifier: GPL-3.0-or-later
// Real browsers with the extension loaded, for the extension's tests and for end-to-end tests with
// the real program. Everything lives in a scratch folder of the caller's: the browser's profile, a
// throw-away HOME, the native host's registration. Nothing of the user's is read or written.
//
//   const session = await launchBrowser({
//     kind: 'chromium' | 'firefox',
//     root,                          // scratch folder (makeScratch())
//     host: {command: [program, ...args], env: {NAME: 'value'}},
//                                    // the native host the browser starts for each request: a
//                                    // fake one (fakeHost()) or the real quillgate-browser-host
//     visible: false,                // true: a window on display (below); Firefox needs it
//     display: ':N',                 // an X display (startDisplay()), for a visible browser
//     hostResolverMap: ['shop.test'],// host names the browser resolves to 127.0.0.1
//   });
//   await session.page.goto(url);    // the browser's tab (pages: startPageServer())
//   await session.trigger(page);     // the user's gesture: the toolbar button (headless Chromium)
//                                    // or the shortcut Alt+Shift+U typed with xdotool (visible)
//   await session.fillFromContextMenu(page, {selector: '#password'});   // visible only
//   await session.close();           // then session.profileDirs holds what the browser kept
//
// The host is registered under the name org.korvane.quillgate where each browser looks for it
// (Chromium: <user-data-dir>/NativeMessagingHosts/, Firefox: $HOME/.mozilla/native-messaging-hosts/)
// through a small shell script that sets host.env and runs host.command with the browser's
// arguments; session.unregisterHost() and session.registerHost() take it away and back. The host
// inherits the browser's environment: the caller's, with HOME in root/home, XDG_RUNTIME_DIR in
// root/run, no session bus, no XDG_*_HOME and no display but the given one; host.env comes on top.
import {spawn, execFile} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import {createRequire} from 'node:module';
import os from 'node:os';
import path from 'node:path';
import process from 'node:process';
import {promisify} from 'node:util';

const require = createRequire(new URL('../../browser/package.json', import.meta.url));
const puppeteer = require('puppeteer-core');

const run = promisify(execFile);

export const HOST_NAME = 'org.korvane.quillgate';
export const FIREFOX_ID = 'quillgate@korvane.org';
export const EXTENSION_DIR = new URL('../../browser/extension/', import.meta.url).pathname;
export const CHROMIUM_ID = fs.readFileSync(
  new URL('../../browser/extension-id.txt', import.meta.url), 'utf8').trim();

// A fresh scratch folder, owner-only.
export function makeScratch(prefix) {
  return fs.mkdtempSync(path.join(process.env.TMPDIR ?? os.tmpdir(), `${prefix}-`));
}

// Waits until check() gives a true value and returns it; fails after seconds with what.
export async function waitFor(what, check, seconds = 30) {
  const end = Date.now() + seconds * 1000;
  for (;;) {
    const value = await check();
    if (value) {
      return value;
    }
    if (Date.now() > end) {
      throw new Error(`timed out after ${seconds} s waiting for ${what}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// A private Xvfb display. The server picks a free number itself (-displayfd; it takes no lock file
// then); the display counts once a client reaches it while the server still runs, else the server
// is started again.
export async function startDisplay(root) {
  const log = path.join(root, 'xvfb.log');
  for (let attempt = 1; attempt <= 5; attempt++) {
    const server = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x900x24', '-nolisten', 'tcp',
      '-noreset'], {stdio: ['ignore', 'ignore', fs.openSync(log, 'a'), 'pipe']});
    let said = '';
    server.stdio[3].on('data', (chunk) => { said += chunk; });
    const running = () => server.exitCode === null && server.signalCode === null;
    const number = await waitFor('Xvfb to name its display or end',
      () => (/^\d+\n/.test(said) ? said.trim() : !running() && 'ended'), 20).catch(() => 'ended');
    const display = `:${number}`;
    if (number !== 'ended' && await run('xdpyinfo', ['-display', display]).then(() => true, () => false) &&
        running()) {
      return {display, stop: () => stopProcess(server)};
    }
    await stopProcess(server);
  }
  throw new Error(`Xvfb did not start: ${fs.readFileSync(log, 'utf8')}`);
}

async function stopProcess(child) {
  if (child.exitCode !== null || child.signalCode !== null) {
    return;
  }
  const ended = new Promise((resolve) => child.once('exit', resolve));
  child.kill('SIGTERM');
  await ended;
}

// An HTTP server on 127.0.0.1 (a port of its own) that serves pages(url): pages gets the request's
// URL object and returns the text of the page (HTML, or JavaScript for a path ending in .js), or
// null for 404.
export async function startPageServer(pages) {
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, `http://${request.headers.host}`);
    const body = pages(url);
    const type = url.pathname.endsWith('.js') ? 'text/javascript' : 'text/html';
    response.writeHead(body === null ? 404 : 200,
      {'Content-Type': `${type}; charset=utf-8`, 'Cache-Control': 'no-store'});
    response.end(body ?? 'not found');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    port: server.address().port,
    origin: `http://127.0.0.1:${server.address().port}`,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

// The fake host (fake-host.js) with its folder in root: answer(object) sets what it answers next
// (or {fakeHost: 'exit'} to end without an answer), requests() lists what it got, as
// {args, request}.
export function fakeHost(root) {
  const dir = path.join(root, 'fake-host');
  fs.mkdirSync(dir, {recursive: true});
  const log = path.join(dir, 'requests.jsonl');
  return {
    command: [process.execPath, new URL('fake-host.js', import.meta.url).pathname],
    env: {FAKE_HOST_DIR: dir},
    answer: (object) => fs.writeFileSync(path.join(dir, 'answer.json'), JSON.stringify(object)),
    requests: () => (fs.existsSync(log)
      ? fs.readFileSync(log, 'utf8').split('\n').filter(Boolean).map((line) => JSON.parse(line))
      : []),
  };
}

function quoted(text) {
  return `'${String(text).replaceAll("'", "'\\''")}'`;
}

// Writes the host's start script into root and returns its path.
function writeHostScript(root, host) {
  const script = path.join(root, 'native-host.sh');
  const exports = Object.entries(host.env ?? {}).map(([name, value]) => `export ${name}=${quoted(value)}\n`);
  fs.writeFileSync(script,
    `#!/bin/sh\n${exports.join('')}exec ${host.command.map(quoted).join(' ')} "$@"\n`, {mode: 0o755});
  return script;
}

function hostManifest(kind, script) {
  const manifest = {name: HOST_NAME, description: 'Korvane Quillgate', path: script, type: 'stdio'};
  if (kind === 'chromium') {
    manifest.allowed_origins = [`chrome-extension://${CHROMIUM_ID}/`];
  } else {
    manifest.allowed_extensions = [FIREFOX_ID];
  }
  return manifest;
}

// The caller's environment without its desktop: no display but the given one, no session bus
// (whose keyring a browser would use), a throw-away home and runtime folder.
function browserEnvironment(root, home, display) {
  const env = {...process.env, HOME: home, XDG_RUNTIME_DIR: path.join(root, 'run')};
  fs.mkdirSync(env.XDG_RUNTIME_DIR, {recursive: true, mode: 0o700});
  for (const name of ['DISPLAY', 'WAYLAND_DISPLAY', 'DBUS_SESSION_BUS_ADDRESS', 'XDG_CONFIG_HOME',
    'XDG_CACHE_HOME', 'XDG_DATA_HOME', 'XDG_STATE_HOME']) {
    delete env[name];
  }
  if (display) {
    env.DISPLAY = display;
  }
  return env;
}

function chromiumArgs(options) {
  const args = [
    '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--disable-features=HttpsUpgrades',
    '--password-store=basic',
  ];
  if (process.getuid?.() === 0) {
    args.push('--no-sandbox');
  }
  if (options.hostResolverMap?.length) {
    args.push(`--host-resolver-rules=${options.hostResolverMap.map((name) => `MAP ${name} 127.0.0.1`).join(',')}`);
  }
  if (options.visible) {
    args.push('--window-position=0,0', '--window-size=1200,850');
  }
  return args;
}

function firefoxPrefs(options) {
  return {
    // the names the page server answers for, resolved to this machine
    'network.dns.localDomains': (options.hostResolverMap ?? []).join(','),
    // plain http stays plain: the scheme refusal is tested on it
    'dom.security.https_first': false,
    'dom.security.https_first_pbm': false,
    'dom.security.https_only_mode': false,
  };
}

// Launches the browser with the extension and the host registered; see the top of this file.
export async function launchBrowser(options) {
  const {kind, root} = options;
  const home = path.join(root, 'home');
  const profile = path.join(root, 'profile');
  fs.mkdirSync(home, {recursive: true});
  fs.mkdirSync(profile, {recursive: true});
  const manifestDir = kind === 'chromium'
    ? path.join(profile, 'NativeMessagingHosts')
    : path.join(home, '.mozilla', 'native-messaging-hosts');
  const manifestPath = path.join(manifestDir, `${HOST_NAME}.json`);
  const script = writeHostScript(root, options.host);
  const registerHost = () => {
    fs.mkdirSync(manifestDir, {recursive: true});
    fs.writeFileSync(manifestPath, JSON.stringify(hostManifest(kind, script)));
  };
  registerHost();

  const env = browserEnvironment(root, home, options.display);
  const started = Date.now();
  const browser = kind === 'chromium'
    ? await puppeteer.launch({
      executablePath: '/usr/bin/chromium', headless: !options.visible, pipe: true, defaultViewport: null,
      enableExtensions: [EXTENSION_DIR], userDataDir: profile, args: chromiumArgs(options), env,
    })
    : await puppeteer.launch({
      browser: 'firefox', executablePath: '/usr/bin/firefox-esr', protocol: 'webDriverBiDi',
      headless: !options.visible, userDataDir: profile, env, extraPrefsFirefox: firefoxPrefs(options),
    });
  if (kind === 'firefox') {
    await browser.installExtension(EXTENSION_DIR);
  } else {
    // The button does nothing before the extension's worker runs.
    await browser.waitForTarget((target) => target.type() === 'service_worker' &&
      target.url().startsWith(`chrome-extension://${CHROMIUM_ID}/`));
  }
  const page = (await browser.pages())[0] ?? await browser.newPage();
  const window = options.visible ? await browserWindow(browser, options.display) : null;
  return {
    browser,
    page,
    startSeconds: (Date.now() - started) / 1000,
    profileDirs: [profile, home],
    registerHost,
    unregisterHost: () => fs.rmSync(manifestPath, {force: true}),
    trigger: options.visible
      ? (target) => pressShortcut(target, window, options.display)
      : (target) => clickToolbarButton(browser, target),
    // Right-clicks the element (selector) of page, or of its frame (frameSelector) that has url
    // frameUrl, and picks the extension's entry from the context menu (visible browsers only).
    fillFromContextMenu: (target, where) =>
      fillFromContextMenu(target, where, browser, window, options.display),
    // The toolbar button's badge and title on the front tab (Chromium only): where no script may
    // run, the extension says there what it would have shown in the page.
    buttonState: () => buttonState(browser),
    close: () => browser.close(),
  };
}

async function buttonState(browser) {
  const target = await browser.waitForTarget((candidate) => candidate.type() === 'service_worker' &&
    candidate.url().startsWith(`chrome-extension://${CHROMIUM_ID}/`));
  const worker = await target.worker();
  return worker.evaluate(async () => {
    const [tab] = await chrome.tabs.query({active: true, lastFocusedWindow: true});
    return {
      badge: await chrome.action.getBadgeText({tabId: tab.id}),
      title: await chrome.action.getTitle({tabId: tab.id}),
    };
  });
}

// The browser's top-level X window: the visible window of its process.
async function browserWindow(browser, display) {
  const pid = String(browser.process().pid);
  return waitFor('the browser window', async () => {
    try {
      const {stdout} = await xdotool(display, 'search', '--onlyvisible', '--pid', pid);
      return stdout.trim().split('\n').filter(Boolean).at(-1);
    } catch {
      return null;
    }
  });
}

async function clickToolbarButton(browser, page) {
  const extension = (await browser.extensions()).get(CHROMIUM_ID);
  await extension.triggerAction(page);
}

// The user's shortcut, typed into the browser window with page's tab in front.
async function pressShortcut(page, window, display) {
  await page.bringToFront();
  await xdotool(display, 'windowfocus', '--sync', window);
  await xdotool(display, 'key', '--clearmodifiers', 'alt+shift+u');
}

function xdotool(display, ...args) {
  return run('xdotool', args, {env: {...process.env, DISPLAY: display}});
}

async function visibleWindowCount(browser, display) {
  const found = await xdotool(display, 'search', '--onlyvisible', '--pid', String(browser.process().pid))
    .catch(() => ({stdout: ''}));
  return found.stdout.trim().split('\n').filter(Boolean).length;
}

// Where on the screen the centre of the element lies: the content area's corner (Firefox tells it,
// for Chromium it follows from the window's size, as no window manager adds a frame), the frame's
// place in the page, the element's in its document.
async function screenPoint(page, {selector, frameSelector, frameUrl}) {
  const corner = await page.evaluate((frameSelectorInPage) => {
    const frame = frameSelectorInPage ? document.querySelector(frameSelectorInPage) : null;
    const frameBox = frame?.getBoundingClientRect();
    return {
      x: (window.mozInnerScreenX ?? window.screenX + window.outerWidth - window.innerWidth) +
        (frame ? frameBox.x + frame.clientLeft : 0),
      y: (window.mozInnerScreenY ?? window.screenY + window.outerHeight - window.innerHeight) +
        (frame ? frameBox.y + frame.clientTop : 0),
    };
  }, frameSelector ?? null);
  const document = frameSelector ? page.frames().find((frame) => frame.url() === frameUrl) : page;
  const box = await document.evaluate((elementSelector) => {
    const rect = window.document.querySelector(elementSelector).getBoundingClientRect();
    return {x: rect.x + rect.width / 2, y: rect.y + rect.height / 2};
  }, selector);
  return {x: Math.round(corner.x + box.x), y: Math.round(corner.y + box.y)};
}

async function fillFromContextMenu(page, where, browser, window, display) {
  await page.bringToFront();
  await xdotool(display, 'windowfocus', '--sync', window);
  const point = await screenPoint(page, where);
  const windows = await visibleWindowCount(browser, display);
  await xdotool(display, 'mousemove', String(point.x), String(point.y), 'click', '3');
  await waitFor('the context menu', async () => await visibleWindowCount(browser, display) > windows);
  // The entry's access key, K of "Korvane Quillgate".
  await xdotool(display, 'key', 'k');
}

// Every file under the folders that holds text, in UTF-8 or UTF-16, as its path.
export function filesHolding(dirs, text) {
  const needles = [Buffer.from(text, 'utf8'), Buffer.from(text, 'utf16le')];
  const found = [];
  const visit = (entry) => {
    const stat = fs.lstatSync(entry, {throwIfNoEntry: false});
    if (stat?.isDirectory()) {
      for (const name of fs.readdirSync(entry)) {
        visit(path.join(entry, name));
      }
    } else if (stat?.isFile()) {
      const bytes = fs.readFileSync(entry);
      if (needles.some((needle) => bytes.includes(needle))) {
        found.push(entry);
      }
    }
  };
  dirs.forEach(visit);
  return found;
}
