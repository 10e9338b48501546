// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in for Korvane Quillgate's native messaging host, for the extension's tests. The browser
// starts it for each request. It reads one message (a 32-bit length in the machine's byte order,
// then UTF-8 JSON), appends {args, request} as one JSON line to $FAKE_HOST_DIR/requests.jsonl and
// answers with the JSON of $FAKE_HOST_DIR/answer.json, which the test writes before each request.
// The answer {"fakeHost": "exit"} makes it end without answering, as a host that dies.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import process from 'node:process';

const dir = process.env.FAKE_HOST_DIR;

function readMessage() {
  return new Promise((resolve, reject) => {
    let buffered = Buffer.alloc(0);
    process.stdin.on('data', (chunk) => {
      buffered = Buffer.concat([buffered, chunk]);
      if (buffered.length >= 4) {
        const length = buffered[`readUInt32${os.endianness()}`](0);
        if (buffered.length >= 4 + length) {
          process.stdin.pause();
          resolve(JSON.parse(buffered.subarray(4, 4 + length).toString('utf8')));
        }
      }
    });
    process.stdin.on('end', () => reject(new Error('the browser closed the pipe before a message')));
  });
}

function writeMessage(message) {
  const body = Buffer.from(JSON.stringify(message), 'utf8');
  const header = Buffer.alloc(4);
  header[`writeUInt32${os.endianness()}`](body.length, 0);
  process.stdout.write(Buffer.concat([header, body]));
}

const request = await readMessage();
fs.appendFileSync(path.join(dir, 'requests.jsonl'),
  `${JSON.stringify({args: process.argv.slice(2), request})}\n`);
const answer = JSON.parse(fs.readFileSync(path.join(dir, 'answer.json'), 'utf8'));
if (answer.fakeHost === 'exit') {
  process.exit(3);
}
writeMessage(answer);
