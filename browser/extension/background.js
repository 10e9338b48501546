// SPDX-License-Identifier: GPL-3.0-or-later
// The extension's background: it acts only on a gesture of the user (the toolbar button, its
// shortcut Alt+Shift+U, the context menu of a password field), asks Korvane Quillgate's native host
// for the password of the tab's address (a fresh host for each request) and has the page script
// fill it. One file serves Chromium's service worker and Firefox's background scripts.
import {
  HOST_NAME, answerOutcome, fillRequest, findingRefusal, frameRefusal, pageRefusal,
  unreachableMessage,
} from './policy.js';

const api = globalThis.browser ?? globalThis.chrome;
const MENU_ID = 'quillgate-fill';

function createMenu(contexts) {
  api.contextMenus.create(
    {id: MENU_ID, title: 'Fill the password with &Korvane Quillgate', contexts},
    () => void api.runtime.lastError);
}

api.runtime.onInstalled.addListener(() => {
  // The menu persists: made once per install or update. Firefox offers the context of password
  // fields; Chromium refuses it and has only that of every editable field.
  try {
    createMenu(['password']);
  } catch {
    createMenu(['editable']);
  }
});

// The toolbar button, and the shortcut through _execute_action.
api.action.onClicked.addListener((tab) => fillTab(tab, null));

api.contextMenus.onClicked.addListener((info, tab) => {
  if (info.menuItemId === MENU_ID) {
    fillTab(tab, info.frameUrl ?? null);
  }
});

function inTopFrame(tabId, func, args = []) {
  return api.scripting.executeScript({target: {tabId, frameIds: [0]}, func, args})
    .then((results) => results[0]?.result);
}

// Loads page.js into the tab's top frame. The permission that the gesture grants reaches a page
// just loaded in a new process a moment after the gesture's event, so a refusal is tried again
// for a short while.
async function loadPageScript(tabId) {
  for (let attempt = 1; ; attempt++) {
    try {
      await api.scripting.executeScript({target: {tabId, frameIds: [0]}, files: ['page.js']});
      return;
    } catch (error) {
      if (attempt === 4) {
        throw error;
      }
      await new Promise((resolve) => setTimeout(resolve, 100 * attempt));
    }
  }
}

// Shows message in the page, or, where no script may run (the browser's own pages, files), on the
// toolbar button of the tab.
async function tell(tabId, message) {
  try {
    await loadPageScript(tabId);
    await inTopFrame(tabId, (text) => globalThis.quillgatePage.notify(text), [message]);
  } catch {
    await api.action.setBadgeText({tabId, text: '!'});
    await api.action.setTitle({tabId, title: message});
  }
}

// Fills the password form of tab, for a gesture made in the frame at frameUrl (null: the page).
async function fillTab(tab, frameUrl) {
  const refusal = pageRefusal(tab.url) ?? (frameUrl ? frameRefusal(tab.url, frameUrl) : null);
  if (refusal) {
    await tell(tab.id, refusal);
    return;
  }
  const token = crypto.randomUUID();
  let found;
  try {
    await loadPageScript(tab.id);
    found = await inTopFrame(tab.id, (id) => globalThis.quillgatePage.inspect(id), [token]);
    if (!found) {
      throw new Error('the page script gave no finding');
    }
  } catch {
    await tell(tab.id, 'Korvane Quillgate cannot reach the fields of this page.');
    return;
  }
  if (found.refusal) {
    await tell(tab.id, findingRefusal(found));
    return;
  }
  const request = fillRequest(tab.url, found);
  let answer;
  try {
    answer = await api.runtime.sendNativeMessage(HOST_NAME, request);
  } catch (error) {
    await tell(tab.id, unreachableMessage(error?.message ?? String(error)));
    return;
  }
  const outcome = answerOutcome(answer, request, tab.url);
  if (!outcome.passwords) {
    await tell(tab.id, outcome.message);
    return;
  }
  try {
    await inTopFrame(tab.id, (id, passwords, message) =>
      globalThis.quillgatePage.fill(id, passwords, message), [token, outcome.passwords, outcome.message]);
  } catch {
    await tell(tab.id, 'The page changed while Korvane Quillgate was answering; nothing was filled.');
  }
}
