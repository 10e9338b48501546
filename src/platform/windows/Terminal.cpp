// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Terminal.h"

#include "common/SecureZero.h"
#include "common/Unicode.h"
#include "platform/windows/Owned.h"
#include "platform/windows/WideText.h"

#include <windows.h>
// after windows.h, which they build on
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

namespace {

HANDLE Input() {
  return GetStdHandle(STD_INPUT_HANDLE);
}

// SavedMode is the console mode from before echo was turned off; both ReadSecretLine and
// RestoreEcho use it.
DWORD SavedMode = 0;
volatile LONG EchoOff = 0;

// Ctrl+C ends the program on another thread; the console must not stay without echo.
BOOL WINAPI RestoreEcho(DWORD) {
  // Whichever of the handler and ReadSecretLine resets EchoOff first restores the mode, so it is
  // restored only once.
  if (InterlockedExchange(&EchoOff, 0) != 0)
    SetConsoleMode(Input(), SavedMode);
  return FALSE; // and then the default handling ends the program
}

} // namespace

bool StdinIsTerminal() {
  DWORD mode = 0;
  // The call fails when standard input is a file or a pipe rather than a console.
  return GetConsoleMode(Input(), &mode) != 0;
}

std::optional<std::string> ReadSecretLine(const char *prompt) {
  std::fputs(prompt, stderr);
  std::fflush(stderr);
  // Without a console nothing is changed; the prompt has already been written by then.
  if (!GetConsoleMode(Input(), &SavedMode))
    return std::nullopt;
  // The handler is installed before echo goes off, so a Ctrl+C always finds it in place.
  SetConsoleCtrlHandler(RestoreEcho, TRUE);
  InterlockedExchange(&EchoOff, 1);
  // Line input makes ReadConsoleW return whole lines, and processed input lets Ctrl+C reach the
  // handler; only echo is cleared.
  SetConsoleMode(Input(), (SavedMode | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT) &
                              ~DWORD(ENABLE_ECHO_INPUT));

  std::u16string line;
  line.reserve(256); // a typical password never reallocates, leaving no stray copies
  bool ended = false;
  wchar_t buffer[256];
  for (;;) {
    DWORD read = 0;
    // A failed or empty read, such as at the end of input, ends the loop with whatever was read so
    // far.
    if (!ReadConsoleW(Input(), buffer, DWORD(std::size(buffer)), &read, nullptr) || read == 0)
      break;
    line.append(reinterpret_cast<const char16_t *>(buffer), read);
    SecureZeroMemory(buffer, sizeof buffer);
    // Anything after the first line break is dropped.
    if (const auto end = line.find(u'\n'); end != std::u16string::npos) {
      line.resize(end);
      ended = true;
      break;
    }
  }
  // Console lines end in CR LF: "abc\r\n" gives "abc".
  if (!line.empty() && line.back() == u'\r')
    line.pop_back();

  if (InterlockedExchange(&EchoOff, 0) != 0)
    SetConsoleMode(Input(), SavedMode);
  SetConsoleCtrlHandler(RestoreEcho, FALSE);
  std::fputs("\n", stderr); // the Enter key was not echoed

  std::optional<std::string> result;
  // Pressing Enter on an empty line gives an empty text; input that ends before anything was typed
  // gives nothing.
  if (ended || !line.empty())
    result = Utf16ToUtf8(line);
  SecureZero(line.data(), line.size() * sizeof(char16_t));
  return result;
}

std::vector<std::string> CommandLineArguments(int, char **) {
  std::vector<std::string> arguments;
  int count = 0;
  // argc and argv are not used: the list is rebuilt from the UTF-16 command line, so characters
  // outside the ANSI code page survive, and entry 0, the program, is skipped.
  const TKvLocalMemory<wchar_t *> wide(CommandLineToArgvW(GetCommandLineW(), &count));
  if (wide == nullptr)
    return arguments;
  for (int i = 1; i < count; ++i)
    arguments.push_back(Utf16ToUtf8(FromWide(wide.get()[i])));
  return arguments;
}

void UseBinaryStandardStreams() {
  // Binary mode stops the C runtime from turning LF into CR LF on output and CR LF into LF on
  // input.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
}
