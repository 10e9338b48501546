// SPDX-License-Identifier: GPL-3.0-or-later
// quillgate-browser-host: the program a browser starts for the extension (its native messaging
// host). It relays each request to the tray program of the user's data folder over the user's
// private channel, starts the tray program when none runs, and hands its answer back. It keeps
// nothing: the tray program decides, and the master password never comes here.

#include "app/InstancePlaces.h"
#include "cli/NativeMessage.h"
#include "common/KvError.h"
#include "common/SecureZero.h"
#include "common/Unicode.h"
#include "platform/Environment.h"
#include "platform/LocalChannel.h"
#include "platform/ProcessProtection.h"
#include "platform/Terminal.h"
#include "sites/BrowserFill.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

namespace {

// The tray program answers within its own wait for the user (two minutes); the host waits a
// little longer, so that the tray program's word, not a silence, reaches the extension.
constexpr int FillWaitMs = (120 + 15) * 1000;
// A tray program that runs answers a greeting at once; one that was just started needs longer.
constexpr int GreetingWaitMs = 500;
constexpr int StartWaitMs = 30 * 1000;
constexpr char Greeting[] = "{\"type\":\"hello\"}\n";

int Fail(const std::u16string &message) {
  std::fprintf(stderr, "quillgate-browser-host: %s\n", Utf16ToUtf8(message).c_str());
  return 1;
}

// The tray program beside this one, started on its own: it outlives the host, which the browser
// ends after each answer. Its input and output are not the browser's pipe, whose frames it would
// break; what it says on the standard error goes where the host's does.
bool StartTrayProgram() {
  const QFileInfo host(QString::fromStdU16String(RunningExecutablePath()));
#ifdef _WIN32
  const QString name = QStringLiteral("quillgate.exe");
#else
  const QString name = QStringLiteral("quillgate");
#endif
  QProcess tray;
  tray.setProgram(host.absoluteDir().filePath(name));
  tray.setStandardInputFile(QProcess::nullDevice());
  tray.setStandardOutputFile(QProcess::nullDevice());
  return tray.startDetached();
}

// The tray program's answer to request (one JSON object), or an error answer saying why none came.
std::string Relay(const std::u16string &channel, std::string request) {
  // One line on the channel: outside its texts, where they are escaped, JSON's line breaks are
  // blanks between its tokens.
  std::replace_if(
      request.begin(), request.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  request += '\n';
  int wait = FillWaitMs;
  if (!AskChannel(channel, Greeting, GreetingWaitMs)) {
    if (!StartTrayProgram())
      return ErrorAnswer(u"Korvane Quillgate is not running and could not be started.");
    wait += StartWaitMs;
  }
  if (std::optional<std::string> answer = AskChannel(channel, request, wait))
    return std::move(*answer);
  return ErrorAnswer(u"Korvane Quillgate did not answer.");
}

} // namespace

int main() {
  ProtectProcessMemory();
  UseBinaryStandardStreams();
  const std::u16string channel =
      InstancePlaces(ProcessEnvironment()).BrowserChannel.toStdU16String();
  // A browser's port stays open for more than one request: each is answered in turn until it
  // closes the pipe.
  for (;;) {
    std::optional<std::string> request;
    try {
      request = ReadNativeMessage(stdin);
    } catch (const EKvError &error) {
      return Fail(error.Text());
    }
    if (!request)
      return 0;
    std::string answer = Relay(channel, std::move(*request));
    try {
      WriteNativeMessage(stdout, answer);
    } catch (const EKvError &error) {
      SecureZero(answer.data(), answer.size());
      return Fail(error.Text());
    }
    SecureZero(answer.data(), answer.size());
  }
}
