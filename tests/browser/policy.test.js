// SPDX-License-Identifier: GPL-3.0-or-later
// The extension's rules that need no browser (browser/extension/policy.js), in node: which pages
// it fills on, and what it makes of the program's answers. The browser tests prove the plain http
// refusal on one real page; the schemes and host names no test page can have are proven here.
import assert from 'node:assert/strict';
import {describe, test} from 'node:test';

import {answerOutcome, fillRequest, frameRefusal, pageRefusal} from '../../browser/extension/policy.js';

describe('the pages the extension fills on', () => {
  test('https pages, and plain http only on this machine', () => {
    for (const url of ['https://example.com/login', 'https://localhost:8443/', 'https://127.0.0.1/',
      'http://localhost/', 'http://localhost:3000/sign-in?next=/', 'http://127.0.0.1:8080/',
      'http://LOCALHOST:1/']) {
      assert.equal(pageRefusal(url), null, url);
    }
  });

  test('refuses plain http elsewhere, other schemes and addresses it cannot read', () => {
    const refused = [
      ['http://example.com/login', /only on secure \(https\) pages; example\.com is plain http/],
      ['http://localhost.example.com/', /localhost\.example\.com is plain http/],
      ['http://127.0.0.1.example.com:8080/', /127\.0\.0\.1\.example\.com:8080 is plain http/],
      ['http://127.0.0.1@example.com/', /example\.com is plain http/],
      ['http://[::1]:8080/', /plain http/],
      ['http://192.168.1.10/', /plain http/],
      ['file:///home/alice/login.html', /not on file: pages/],
      ['data:text/html,<input type=password>', /not on data: pages/],
      ['about:blank', /not on about: pages/],
      ['chrome://settings/passwords', /not on chrome: pages/],
      ['ftp://example.com/', /not on ftp: pages/],
      // what the browser gives for a page it keeps the extension out of
      [undefined, /keeps Korvane Quillgate out of this page/],
      ['', /keeps Korvane Quillgate out of this page/],
    ];
    for (const [url, reason] of refused) {
      assert.match(pageRefusal(url) ?? 'none', reason, String(url));
    }
  });

  test('a gesture in a frame counts only when the frame has the page\'s origin', () => {
    assert.equal(frameRefusal('https://example.com/a', 'https://example.com/frame'), null);
    for (const [frame, origin] of [['https://login.example.net/f', 'https://login.example.net'],
      ['https://example.com:8443/f', 'https://example.com:8443'], ['http://example.com/f', 'http://example.com']]) {
      assert.match(frameRefusal('https://example.com/a', frame),
        new RegExp(`^The password field is in a frame from ${origin.replaceAll('.', '\\.')}\\.`), frame);
    }
    assert.match(frameRefusal('https://example.com/a', 'about:blank'), /a frame from another site/);
  });
});

describe('the request and the answer', () => {
  test('the request names only what the form has', () => {
    assert.deepEqual(fillRequest('https://example.com/', {form: 'login'}),
      {type: 'fill', url: 'https://example.com/', form: 'login'});
    assert.deepEqual(fillRequest('https://example.com/', {form: 'signup', login: '', field: {maxlength: 20}}),
      {type: 'fill', url: 'https://example.com/', login: '', form: 'signup', field: {maxlength: 20}});
  });

  const url = 'https://www.example.com/account';
  const password = 'Pw-answer-1';
  const newPassword = 'Pw-answer-2';
  const cases = [
    {name: 'a login', form: 'login', answer: {type: 'password', site: 'https://example.com', login: 'alice', password},
      passwords: {current: password}, message: 'Filled the password for example.com (alice).'},
    {name: 'a sign-up without site or login', form: 'signup', answer: {type: 'password', password},
      passwords: {fresh: password}, message: 'Filled the new password for www.example.com.'},
    {name: 'a change', form: 'change', answer: {type: 'password', site: 'https://example.com', login: 'bo', password, newPassword},
      passwords: {current: password, fresh: newPassword},
      message: 'Filled the current and the new password for example.com (bo).'},
    {name: 'a change without the new password', form: 'change', answer: {type: 'password', password},
      message: /cannot use; nothing was filled/},
    {name: 'an empty password', form: 'login', answer: {type: 'password', password: ''},
      message: /cannot use; nothing was filled/},
    {name: 'a password that is no text', form: 'login', answer: {type: 'password', password: 12345678},
      message: /cannot use; nothing was filled/},
    {name: 'an unknown type', form: 'login', answer: {type: 'fill', password}, message: /cannot use/},
    {name: 'no object', form: 'login', answer: 'password', message: /cannot use/},
    {name: 'null', form: 'login', answer: null, message: /cannot use/},
    {name: 'cancelled', form: 'login', answer: {type: 'cancelled', message: 'Closed.'},
      message: 'Korvane Quillgate: Closed.'},
    {name: 'cancelled without a message', form: 'login', answer: {type: 'cancelled'},
      message: 'Korvane Quillgate: Cancelled.'},
    {name: 'an error that carries a password too', form: 'login', answer: {type: 'error', message: 'Locked.', password},
      message: 'Korvane Quillgate: Locked.'},
  ];
  for (const answerCase of cases) {
    test(`the answer: ${answerCase.name}`, () => {
      const outcome = answerOutcome(answerCase.answer, {type: 'fill', url, form: answerCase.form}, url);
      assert.deepEqual(outcome.passwords, answerCase.passwords);
      if (answerCase.message instanceof RegExp) {
        assert.match(outcome.message, answerCase.message);
      } else {
        assert.equal(outcome.message, answerCase.message);
      }
      assert.ok(!outcome.message.includes(password) && !outcome.message.includes(newPassword),
        'the message shows no password');
    });
  }
});
