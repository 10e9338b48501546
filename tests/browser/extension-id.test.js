// SPDX-License-Identifier: GPL-3.0-or-later
// The Chromium extension id that browser/extension-id.txt records for the program (its native
// host's allowed_origins) is the one the manifest's key gives: the first 32 hexadecimal digits of
// the SHA-256 of the key's DER bytes, written with the letters a to p for 0 to f.
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import {test} from 'node:test';

function readText(relative) {
  return fs.readFileSync(new URL(relative, import.meta.url), 'utf8');
}

test('the recorded extension id is the one the manifest\'s key gives', () => {
  const manifest = JSON.parse(readText('../../browser/extension/manifest.json'));
  const der = Buffer.from(manifest.key, 'base64');
  // A public key, never a private one, in the manifest.
  assert.equal(crypto.createPublicKey({key: der, format: 'der', type: 'spki'}).asymmetricKeyType, 'rsa');
  const id = [...crypto.createHash('sha256').update(der).digest('hex').slice(0, 32)]
    .map((digit) => String.fromCharCode('a'.charCodeAt(0) + parseInt(digit, 16))).join('');
  assert.equal(readText('../../browser/extension-id.txt'), `${id}\n`);
});
