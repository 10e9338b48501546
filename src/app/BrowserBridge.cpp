// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/BrowserBridge.h"

#include "app/ChannelCaller.h"
#include "common/KvError.h"
#include "common/SecureZero.h"
#include "platform/HandleWatch.h"
#include "platform/LocalChannel.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <optional>

namespace {

constexpr char Greeting[] = "{\"type\":\"hello\"}";
// A caller that has not sent its whole request by then is dropped.
constexpr int RequestWaitMs = 5000;

} // namespace

// One caller of the channel, from its first byte to its answer; a child of the bridge.
class TKvBrowserCall : public TKvChannelCaller {
public:
  using TKvChannelCaller::TKvChannelCaller;
  std::optional<TKvFillRequest> Request;
};

TKvBrowserBridge::TKvBrowserBridge(TKvFillHandler fill, int waitMs)
    : FFill(std::move(fill)), FWaitMs(waitMs) {}

TKvBrowserBridge::~TKvBrowserBridge() = default;

bool TKvBrowserBridge::Listen(const QString &address) {
  FServerWatch.reset();
  FServer = ListenChannel(address.toStdU16String());
  if (!FServer)
    return false;
  FServerWatch = std::make_unique<TKvHandleWatch>(FServer->Handle(), [this] {
    while (std::unique_ptr<IKvChannelConnection> connection = FServer->Accept())
      Take(std::make_unique<TKvBrowserCall>(std::move(connection), this));
  });
  return true;
}

void TKvBrowserBridge::Take(std::unique_ptr<TKvBrowserCall> owned) {
  TKvBrowserCall *call = owned.release(); // the bridge, its parent, owns it now
  QTimer::singleShot(RequestWaitMs, call, [this, call] {
    if (!call->Request)
      Drop(call);
  });
  call->Watch = std::make_unique<TKvHandleWatch>(call->Connection().Handle(),
                                                 [this, call] { Received(call); });
}

void TKvBrowserBridge::Received(TKvBrowserCall *call) {
  const bool open = call->Connection().Read(call->Received);
  if (call->Request) {
    // Nothing more is expected of a caller that waits for its answer: only that it goes away.
    if (!open)
      Drop(call);
    return;
  }
  const std::size_t end = call->Received.find('\n');
  if (end == std::string::npos) {
    if (!open || call->Received.size() > MaxFillRequestSize)
      Drop(call);
    return;
  }
  const std::string line = call->Received.substr(0, end);
  if (line == Greeting) {
    Answer(call, std::string(Greeting));
    return;
  }
  try {
    call->Request = ParseFillRequest(line);
  } catch (const EKvError &error) {
    Answer(call, ErrorAnswer(error.Text()));
    return;
  }
  QTimer::singleShot(FWaitMs, call, [this, call] {
    Answer(call, ErrorAnswer(u"Nothing was filled: the request had no answer within two "
                             u"minutes."));
  });
  FQueue.push_back(call);
  HandNext();
}

bool TKvBrowserBridge::Answer(TKvBrowserCall *call, std::string answer) {
  answer += '\n';
  const bool sent = call->Connection().Write(answer);
  SecureZero(answer.data(), answer.size());
  Drop(call);
  return sent;
}

void TKvBrowserBridge::Drop(TKvBrowserCall *call) {
  const auto queued = std::find(FQueue.begin(), FQueue.end(), call);
  const bool handed = FHanded && queued == FQueue.begin();
  if (queued != FQueue.end())
    FQueue.erase(queued);
  if (handed)
    FHanded = false;
  // Not at once: this may run inside the call's own watch.
  call->Watch.reset();
  call->deleteLater();
  if (handed)
    HandNext();
}

void TKvBrowserBridge::HandNext() {
  if (FHanded || FQueue.empty())
    return;
  FHanded = true;
  TKvBrowserCall *call = FQueue.front();
  // From the event loop, never inside the channel's handler: filling may open the window, which
  // runs its own loop until it closes.
  QMetaObject::invokeMethod(
      this,
      [this, call = QPointer<TKvBrowserCall>(call)] {
        if (!call || FQueue.empty() || FQueue.front() != call)
          return;
        FFill(*call->Request, [this, call](std::string answer) {
          if (call && !FQueue.empty() && FQueue.front() == call)
            return Answer(call, std::move(answer));
          SecureZero(answer.data(), answer.size());
          return false;
        });
      },
      Qt::QueuedConnection);
}
