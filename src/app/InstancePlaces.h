// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Where the program running for a data folder is found: its lock file and its two channels (for
// later starts, and for the browsers' native host), all in the user's runtime folder and named
// after the data folder's full path. Qt Core only, for the tray program and the browser host alike.

#include <QString>

class IKvEnvironment;

struct TKvInstancePlaces {
  QString LockFile;
  QString StartChannel;   // later starts hand their request on here (platform/LocalChannel.h)
  QString BrowserChannel; // the browsers' native host relays fill requests here
};

TKvInstancePlaces InstancePlaces(const QString &dataFolder, const QString &runtimeFolder);
// For the data folder and the runtime folder of env.
TKvInstancePlaces InstancePlaces(const IKvEnvironment &env);
