// SPDX-License-Identifier: GPL-3.0-or-later
// The extension's rules that need no browser: which pages it acts on, what it asks the program and
// what it tells the user about the answer. The background imports them; the tests run them in node.
// No message here ever holds a password.

// The native messaging host that Korvane Quillgate installs for each browser.
export const HOST_NAME = 'org.korvane.quillgate';

const APP = 'Korvane Quillgate';

// The origin of an address, or null when it has none (about:blank, data:, a broken one).
export function originOf(url) {
  try {
    const origin = new URL(url).origin;
    return origin === 'null' ? null : origin;
  } catch {
    return null;
  }
}

// Why the extension refuses to fill on the page at url (the tab's own address), or null when it
// may: https pages, and plain http only on this machine (localhost or 127.0.0.1, any port), where a
// site in development runs. Elsewhere plain http would hand the password to whoever is on the way.
export function pageRefusal(url) {
  let page;
  try {
    page = new URL(url);
  } catch {
    // The browser gives the address only for pages it lets the extension work on.
    return `The browser keeps ${APP} out of this page, so it fills nothing here.`;
  }
  if (page.protocol === 'https:') {
    return null;
  }
  if (page.protocol === 'http:' && (page.hostname === 'localhost' || page.hostname === '127.0.0.1')) {
    return null;
  }
  if (page.protocol === 'http:') {
    return `${APP} fills passwords only on secure (https) pages; ${page.host} is plain http.`;
  }
  return `${APP} fills passwords only on web pages (https), not on ${page.protocol} pages.`;
}

// Why a gesture in the frame at frameUrl (a context menu's frame) is refused on the page at
// pageUrl, or null when the frame has the page's origin.
export function frameRefusal(pageUrl, frameUrl) {
  const frame = originOf(frameUrl);
  if (frame === originOf(pageUrl)) {
    return null;
  }
  return foreignFrameMessage(frame);
}

function foreignFrameMessage(frameOrigin) {
  const where = frameOrigin ? `a frame from ${frameOrigin}` : 'a frame from another site';
  return `The password field is in ${where}. ${APP} fills only fields of the page's own site.`;
}

// What the user is told when the page shows nothing to fill: found is the page script's finding.
export function findingRefusal(found) {
  if (found.refusal === 'foreign-frame') {
    return foreignFrameMessage(found.frameOrigin);
  }
  return `${APP} found no password field on this page.`;
}

// The request for the program: the tab's address, and the form as the page script found it.
export function fillRequest(tabUrl, found) {
  const request = {type: 'fill', url: tabUrl};
  if (typeof found.login === 'string') {
    request.login = found.login;
  }
  request.form = found.form;
  if (found.field) {
    request.field = found.field;
  }
  return request;
}

// The message when the program could not be reached: the browser found no host, or it ended
// without an answer.
export function unreachableMessage(reason) {
  return `${APP} did not answer; is it installed for this browser? (${reason})`;
}

function siteName(site, tabUrl) {
  for (const url of [site, tabUrl]) {
    try {
      return new URL(url).host;
    } catch {
      // the next one
    }
  }
  return 'this site';
}

// What to do with the program's answer to request (sent from the page at tabUrl): either
// {passwords: {current, fresh}, message} to fill the current and the new password fields and tell
// message, or {message} alone when nothing is filled.
export function answerOutcome(answer, request, tabUrl) {
  const type = answer && typeof answer === 'object' ? answer.type : undefined;
  if (type === 'cancelled' || type === 'error') {
    const fallback = type === 'cancelled' ? 'Cancelled.' : 'The program reported an error.';
    const text = typeof answer.message === 'string' && answer.message ? answer.message : fallback;
    return {message: `${APP}: ${text}`};
  }
  const usable = type === 'password' && typeof answer.password === 'string' && answer.password &&
    (request.form !== 'change' || (typeof answer.newPassword === 'string' && answer.newPassword));
  if (!usable) {
    return {message: `${APP} gave an answer this extension cannot use; nothing was filled.`};
  }
  const login = typeof answer.login === 'string' ? answer.login : request.login;
  const whom = `${siteName(answer.site, tabUrl)}${login ? ` (${login})` : ''}`;
  if (request.form === 'change') {
    return {
      passwords: {current: answer.password, fresh: answer.newPassword},
      message: `Filled the current and the new password for ${whom}.`,
    };
  }
  if (request.form === 'signup') {
    return {passwords: {fresh: answer.password}, message: `Filled the new password for ${whom}.`};
  }
  return {passwords: {current: answer.password}, message: `Filled the password for ${whom}.`};
}
