// SPDX-License-Identifier: GPL-3.0-or-later
// The extension in a real browser with a fake native host: what it asks the host, what it fills and
// how the page sees it, what it refuses and says, and that the profile keeps no password.
// KV_BROWSER: chromium or firefox; KV_GESTURE: toolbar (the button, headless Chromium only) or
// shortcut (Alt+Shift+U in a visible browser on a private Xvfb display, where the context menu is
// tried as well).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import process from 'node:process';
import {after, before, describe, test} from 'node:test';

import {
  CHROMIUM_ID, FIREFOX_ID, fakeHost, filesHolding, launchBrowser, makeScratch, startDisplay,
  startPageServer, waitFor,
} from './harness.js';
import {FORM_KINDS, testPages} from './pages.js';

const kind = process.env.KV_BROWSER ?? 'chromium';
const gesture = process.env.KV_GESTURE ?? 'toolbar';
const visible = gesture === 'shortcut';
// A name the browser resolves to this machine: a plain http page that is not local.
const PLAIN_HOST = 'shop.test';

const root = makeScratch(`quillgate-browser-${kind}-${gesture}`);
const host = fakeHost(root);
// Every password handed to the browser, looked for in its profile at the end.
const passwords = [];
let display = null;
let site = null;
let elsewhere = null;
let session = null;
let page = null;
const suiteStart = Date.now();

// A password of its own for each answer, so that any trace of it leads back here.
function newPassword(label) {
  const password = `Qg-${label}-${Math.random().toString(36).slice(2, 12)}!`;
  passwords.push(password);
  return password;
}

function seen(target = page) {
  return target.evaluate(() => window.seen);
}

// Opens path of the page server, has the user's gesture act on it and returns the notice it shows.
async function actOn(path, {focus} = {}) {
  await page.goto(`${site.origin}${path}`);
  if (focus) {
    await page.focus(`#${focus}`);
  }
  await session.trigger(page);
  return noticeShown();
}

async function noticeShown(target = page) {
  const notices = await waitFor('the extension\'s notice',
    async () => (await seen(target)).notices.length > 0 && (await seen(target)).notices, 30);
  assert.equal(notices.length, 1, `one notice, not ${JSON.stringify(notices)}`);
  return notices[0];
}

// Values of the page's fields by id.
function fieldValues(ids, target = page) {
  return target.evaluate((names) =>
    Object.fromEntries(names.map((id) => [id, document.getElementById(id).value])), ids);
}

function lastRequest() {
  return host.requests().at(-1);
}

// What the browser passes the host: Chromium the extension's origin, Firefox the host's manifest
// and the add-on's id.
function assertCalledByTheExtension(args) {
  if (kind === 'chromium') {
    assert.deepEqual(args, [`chrome-extension://${CHROMIUM_ID}/`]);
  } else {
    assert.equal(args.at(-1), FIREFOX_ID);
  }
}

// The page's fields kept their values, saw no event, and the host got no request past count.
async function assertNothingFilled(requestCount, ids, target = page) {
  assert.deepEqual(await fieldValues(ids, target), Object.fromEntries(ids.map((id) => [id, ''])));
  assert.deepEqual((await seen(target)).events, []);
  assert.equal(host.requests().length, requestCount);
}

describe(`the extension in ${kind}, by ${gesture}`, () => {
  before(async () => {
    if (visible) {
      display = await startDisplay(root);
    }
    elsewhere = await startPageServer(testPages(''));
    site = await startPageServer(testPages(elsewhere.origin));
    session = await launchBrowser({
      kind, root, visible, display: display?.display, hostResolverMap: [PLAIN_HOST],
      host: {command: host.command, env: host.env},
    });
    page = session.page;
    console.log(`${kind} started with the extension in ${session.startSeconds.toFixed(1)} s`);
  });

  // Each part is ended even when another fails: a server left open would keep node running.
  after(async () => {
    for (const stop of [() => session?.close(), () => site?.close(), () => elsewhere?.close(),
      () => display?.stop()]) {
      await Promise.resolve().then(stop).catch((error) => console.log(`clean-up: ${error.message}`));
    }
    console.log(`${kind} by ${gesture}: ${((Date.now() - suiteStart) / 1000).toFixed(1)} s in all`);
    fs.rmSync(root, {recursive: true, force: true});
  });

  test('a sign-in form: the tab\'s address and the login go out, the password comes in as typed', async () => {
    const password = newPassword('login');
    host.answer({type: 'password', site: 'https://example.com', login: 'alice', password});
    const path = '/login.html?next=%2Fhome#sign-in';
    const notice = await actOn(path);

    const {args, request} = lastRequest();
    assertCalledByTheExtension(args);
    assert.deepEqual(request, {type: 'fill', url: `${site.origin}${path}`, login: 'alice', form: 'login'});
    assert.deepEqual(await fieldValues(['user', 'password']), {user: 'alice', password});
    const {events, frameworkChanges} = await seen();
    assert.deepEqual(events, ['input:password', 'change:password']);
    assert.deepEqual(frameworkChanges, ['password']);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'password');
    assert.equal(notice, 'Filled the password for example.com (alice).');
  });

  test('a sign-up form: its rules go out, both new-password fields get the password', async () => {
    const password = newPassword('signup');
    host.answer({type: 'password', site: 'https://example.com', login: 'bob@example.com', password});
    const notice = await actOn('/signup.html');

    assert.deepEqual(lastRequest().request, {
      type: 'fill', url: `${site.origin}/signup.html`, login: 'bob@example.com', form: 'signup',
      field: {
        passwordrules: 'minlength: 12; required: upper; required: digit;', minlength: 12,
        maxlength: 40, pattern: '[A-Za-z0-9!]+',
      },
    });
    assert.deepEqual(await fieldValues(['new', 'confirm']), {new: password, confirm: password});
    assert.deepEqual((await seen()).events, ['input:new', 'change:new', 'input:confirm', 'change:confirm']);
    assert.equal(notice, 'Filled the new password for example.com (bob@example.com).');
  });

  test('a change-password form: the current field gets the password, the new ones the new password', async () => {
    const answer = {type: 'password', site: 'https://example.com', login: 'carol',
      password: newPassword('current'), newPassword: newPassword('new')};
    host.answer(answer);
    const notice = await actOn('/change.html');

    assert.deepEqual(lastRequest().request, {
      type: 'fill', url: `${site.origin}/change.html`, login: 'carol', form: 'change',
      field: {minlength: 10, maxlength: 64},
    });
    assert.deepEqual(await fieldValues(['current', 'new', 'confirm']),
      {current: answer.password, new: answer.newPassword, confirm: answer.newPassword});
    assert.deepEqual((await seen()).frameworkChanges, ['current', 'new', 'confirm']);
    assert.equal(notice, 'Filled the current and the new password for example.com (carol).');
  });

  test('the kind of form, told from its password fields', async (t) => {
    for (const [name, form] of Object.entries(FORM_KINDS)) {
      await t.test(name, async () => {
        const answer = {type: 'password', site: 'https://example.com', password: newPassword('kind'),
          newPassword: newPassword('kind-new')};
        host.answer(answer);
        const path = `/kind?case=${encodeURIComponent(name)}`;
        await actOn(path, {focus: form.focus});

        assert.deepEqual(lastRequest().request, {type: 'fill', url: `${site.origin}${path}`, ...form.request});
        const expected = Object.fromEntries(Object.entries(form.values).map(([id, which]) =>
          [id, which ? answer[which] : '']));
        assert.deepEqual(await fieldValues(Object.keys(expected)), expected);
      });
    }
  });

  test('a frame of the page\'s own site is filled, with the page\'s address', async () => {
    const password = newPassword('frame');
    host.answer({type: 'password', site: 'https://example.com', login: 'alice', password});
    await actOn('/same-origin-frame.html');

    assert.equal(lastRequest().request.url, `${site.origin}/same-origin-frame.html`);
    const frame = page.frames().find((candidate) => candidate.url() === `${site.origin}/login.html`);
    assert.deepEqual(await fieldValues(['password'], frame), {password});
    assert.deepEqual((await seen(frame)).events, ['input:password', 'change:password']);
  });

  test('a password field in a frame from another site: refused, nothing asked or filled', async () => {
    const requests = host.requests().length;
    const notice = await actOn('/foreign-frame.html');

    assert.equal(notice, `The password field is in a frame from ${elsewhere.origin}. ` +
      'Korvane Quillgate fills only fields of the page\'s own site.');
    const frame = page.frames().find((candidate) => candidate.url() === `${elsewhere.origin}/login.html`);
    await assertNothingFilled(requests, ['password'], frame);
  });

  test('a page without a password field: refused, nothing asked', async () => {
    const requests = host.requests().length;
    const notice = await actOn('/no-password.html');

    assert.equal(notice, 'Korvane Quillgate found no password field on this page.');
    assert.equal(host.requests().length, requests);
  });

  test('a plain http page of another machine: refused, nothing asked or filled', async () => {
    const requests = host.requests().length;
    await page.goto(`http://${PLAIN_HOST}:${site.port}/login.html`);
    await session.trigger(page);
    const notice = await noticeShown();

    assert.equal(notice,
      `Korvane Quillgate fills passwords only on secure (https) pages; ${PLAIN_HOST}:${site.port} is plain http.`);
    await assertNothingFilled(requests, ['password']);
  });

  test('a page no script may run on: refused, told on the toolbar button',
    {skip: kind !== 'chromium' && 'the button\'s state is read through Chromium\'s worker'}, async () => {
      const requests = host.requests().length;
      await page.goto('data:text/html,<input id="password" type="password">');
      await session.trigger(page);
      const button = await waitFor('the button\'s badge',
        async () => ((await session.buttonState()).badge === '!' ? session.buttonState() : null));

      // Chromium withholds the address of a data: page even after the gesture.
      assert.equal(button.title, 'The browser keeps Korvane Quillgate out of this page, so it fills nothing here.');
      assert.equal(await page.evaluate(() => document.getElementById('password').value), '');
      assert.equal(host.requests().length, requests);
    });

  test('answers that fill nothing: each is told, no field changes', async (t) => {
    const cases = [
      {name: 'cancelled', answer: {type: 'cancelled', message: 'You closed the window.'},
        notice: 'Korvane Quillgate: You closed the window.', asked: true},
      {name: 'an error', answer: {type: 'error', message: 'The master password is not set.'},
        notice: 'Korvane Quillgate: The master password is not set.', asked: true},
      {name: 'a password answer without the password', answer: {type: 'password', site: 'https://example.com'},
        notice: 'Korvane Quillgate gave an answer this extension cannot use; nothing was filled.', asked: true},
      {name: 'a host that ends without answering', answer: {fakeHost: 'exit'},
        notice: /^Korvane Quillgate did not answer; is it installed for this browser\? \(.+\)$/, asked: true},
      {name: 'no host installed', answer: {type: 'password', password: newPassword('absent')}, absent: true,
        notice: /^Korvane Quillgate did not answer; is it installed for this browser\? \(.+\)$/, asked: false},
    ];
    for (const answerCase of cases) {
      await t.test(answerCase.name, async () => {
        host.answer(answerCase.answer);
        const requests = host.requests().length;
        if (answerCase.absent) {
          session.unregisterHost();
        }
        try {
          const notice = await actOn('/login.html');
          if (answerCase.notice instanceof RegExp) {
            assert.match(notice, answerCase.notice);
          } else {
            assert.equal(notice, answerCase.notice);
          }
          await assertNothingFilled(requests + (answerCase.asked ? 1 : 0), ['password']);
        } finally {
          session.registerHost();
        }
      });
    }
  });

  test('the context menu of a password field', {skip: !visible && 'needs a visible browser'}, async (t) => {
    await t.test('fills the form of the field clicked', async () => {
      const password = newPassword('menu');
      host.answer({type: 'password', site: 'https://example.com', password});
      const name = 'the focused form of two';
      await page.goto(`${site.origin}/kind?case=${encodeURIComponent(name)}`);
      await session.fillFromContextMenu(page, {selector: '#new1'});
      await noticeShown();

      assert.equal(lastRequest().request.form, 'signup');
      assert.deepEqual(await fieldValues(['pw', 'new1', 'new2']), {pw: '', new1: password, new2: password});
    });
    await t.test('refuses a field in a frame from another site', async () => {
      const requests = host.requests().length;
      await page.goto(`${site.origin}/foreign-frame.html`);
      const frameUrl = `${elsewhere.origin}/login.html`;
      await session.fillFromContextMenu(page, {selector: '#password', frameSelector: '#frame', frameUrl});
      const notice = await noticeShown();

      assert.match(notice, new RegExp(`^The password field is in a frame from ${elsewhere.origin}\\.`));
      const frame = page.frames().find((candidate) => candidate.url() === frameUrl);
      await assertNothingFilled(requests, ['password'], frame);
    });
  });

  test('no password is left in the browser\'s profile', async () => {
    const {profileDirs} = session;
    await session.close();
    session = null;
    const kept = passwords.flatMap((password) =>
      filesHolding(profileDirs, password).map((file) => `${file} holds ${password}`));
    assert.deepEqual(kept, []);
  });
});
