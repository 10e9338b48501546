// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The tray program's end of the browsers' channel (platform/LocalChannel.h), which the browser
// host relays to: one request line, one answer line, each a JSON object. A greeting is answered at
// once; fill requests are handed on one at a time, in the order they came; a request nobody has
// answered within the wait (two minutes) is answered that nothing was filled.

#include "sites/BrowserFill.h"

#include <QObject>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <string>

class IKvChannelServer;
class TKvBrowserCall;
class TKvHandleWatch;

// Whoever fills: answers the request now or later, from the event loop.
using TKvFillHandler = std::function<void(const TKvFillRequest &request, TKvFillAnswer answer)>;

class TKvBrowserBridge : public QObject {
  Q_OBJECT

public:
  explicit TKvBrowserBridge(TKvFillHandler fill, int waitMs = 120 * 1000);
  ~TKvBrowserBridge() override;

  // Listens at address; false when the channel cannot be made. Only the holder of the data
  // folder's lock may listen: a channel found there is replaced.
  bool Listen(const QString &address);

private:
  void Take(std::unique_ptr<TKvBrowserCall> call);
  void Received(TKvBrowserCall *call);
  // Sends the answer and lets the call go; false when the connection broke.
  bool Answer(TKvBrowserCall *call, std::string answer);
  void Drop(TKvBrowserCall *call);
  void HandNext();

  TKvFillHandler FFill;
  int FWaitMs;
  std::unique_ptr<IKvChannelServer> FServer;
  // Ends before the server whose handle it watches.
  std::unique_ptr<TKvHandleWatch> FServerWatch;
  // Fill requests in the order they came; the first has been handed on when FHanded.
  std::deque<TKvBrowserCall *> FQueue;
  bool FHanded = false;
};
