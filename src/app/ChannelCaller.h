// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One caller of a channel (platform/LocalChannel.h), as a server of the program sees it: the
// connection, the bytes it has sent so far and the watch on its handle. A QObject, so that a
// timer can end with it.

#include "platform/HandleWatch.h"
#include "platform/LocalChannel.h"

#include <QObject>
#include <memory>
#include <string>

class TKvChannelCaller : public QObject {
public:
  TKvChannelCaller(std::unique_ptr<IKvChannelConnection> connection, QObject *parent)
      : QObject(parent), FConnection(std::move(connection)) {}
  IKvChannelConnection &Connection() { return *FConnection; }

  std::string Received;
  // Ends before the connection whose handle it watches.
  std::unique_ptr<TKvHandleWatch> Watch;

private:
  std::unique_ptr<IKvChannelConnection> FConnection;
};
