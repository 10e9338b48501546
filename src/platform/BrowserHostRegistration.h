// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Environment.h"

#include <string>
#include <vector>

// The per-user registration of the native messaging host with the user's browsers: Chromium,
// Google Chrome, Brave, Microsoft Edge and Firefox, always in that order. A browser starts the host
// for the program's extension once it finds the host's manifest (BrowserHostManifest.h):
// - POSIX: the file org.korvane.quillgate.json in the browser's folder of the user's
//   ($XDG_CONFIG_HOME/chromium/NativeMessagingHosts, ~/.mozilla/native-messaging-hosts, ...). A
//   browser whose own folder ($XDG_CONFIG_HOME/chromium, ~/.mozilla, ...) does not exist is not
//   on this account: nothing is made for it, and a later registration, once it is, reaches it.
// - Windows: the manifests lie in the data folder's "browsers" folder, and each browser's key
//   HKEY_CURRENT_USER\Software\<browser>\NativeMessagingHosts\org.korvane.quillgate names its
//   manifest in its default value; every browser gets its key, installed or not, so that one
//   installed later finds the host at once.
// Every browser is tried; the first failure is then raised as EKvError, naming the file, folder
// or key, with the system's reason as its detail.

enum class TKvBrowserHostState {
  Registered,    // the browser finds the host's manifest
  NotRegistered, // it finds none
  NotFound       // POSIX: the browser's own folder does not exist
};

struct TKvBrowserRegistration {
  std::u16string Browser; // its name for the user: "Google Chrome"
  TKvBrowserHostState State = TKvBrowserHostState::NotRegistered;
  std::u16string Place;    // where the browser looks: the manifest file, or the registry key
  std::u16string HostPath; // when registered, the host the manifest names (empty if none)
};

// Registers the host at hostPath, an absolute path, replacing an earlier registration.
void RegisterBrowserHost(const IKvEnvironment &env, const std::u16string &hostPath);
// Removes the registration from every browser: the host's own manifests and keys, nothing else.
// Nothing happens where there is none.
void UnregisterBrowserHost(const IKvEnvironment &env);
// Each browser's registration.
std::vector<TKvBrowserRegistration> BrowserHostRegistrations(const IKvEnvironment &env);

// The host installed beside the program at programPath (quillgate-browser-host, on Windows with
// ".exe"), or the empty text for a path without a folder.
std::u16string BrowserHostBeside(const std::u16string &programPath);
