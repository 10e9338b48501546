// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/NativeMessage.h"

#include "common/KvError.h"
#include "support/TempFolder.h"

#include <bit>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// A temporary file in binary mode, as the browser's pipe is to the program.
struct TFile {
  // std::tmpfile opens the file in "wb+" mode, so reads and writes are binary, and the file is
  // removed when std::fclose, the unique_ptr's deleter, closes it.
  std::unique_ptr<std::FILE, int (*)(std::FILE *)> File{std::tmpfile(), &std::fclose};
  // The bytes are written first and the stream is rewound afterwards, so the code under test reads
  // from the first byte. The default of no bytes gives an empty file, which serves as an output
  // target.
  explicit TFile(const std::string &bytes = {}) {
    EXPECT_NE(File.get(), nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), File.get());
    std::rewind(File.get());
  }
  // Rewinds before reading, so every byte written so far is returned whatever the stream's
  // position is. It reads one character at a time until EOF.
  std::string Bytes() {
    std::rewind(File.get());
    std::string bytes;
    for (int c; (c = std::fgetc(File.get())) != EOF;)
      bytes.push_back(char(c));
    return bytes;
  }
};

// The length's four bytes in the machine's order, as the browsers write and read them.
std::string Length(uint32_t length) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) {
    // On a little-endian machine byte i takes bits 8*i upward, so Length(2) is 02 00 00 00. On a
    // big-endian machine the order reverses, giving 00 00 00 02.
    const int shift = std::endian::native == std::endian::little ? 8 * i : 8 * (3 - i);
    bytes[std::size_t(i)] = char((length >> shift) & 0xFF);
  }
  return bytes;
}

// Returns what() of an EKvError that the action throws, or an empty string when the action returns
// normally. Any other exception passes through to the test.
std::string ErrorOf(const std::function<void()> &action) {
  try {
    action();
  } catch (const EKvError &e) {
    return e.what();
  }
  return {};
}

TEST(NativeMessage, ReadsEachFrameWholeAndStopsAtTheEndOrAtAFaultyFrame) {
  struct Row {
    const char *what;
    std::string input;
    std::vector<std::string> messages; // read before the end or the error
    std::string error;
  };
  // "the length cut short" keeps three of the four length bytes. The last two rows have lengths
  // above the limit of 8 passed below; the message prints 0xFFFFFFFF as the unsigned 4294967295.
  const Row rows[] = {
      {"nothing", "", {}, ""},
      {"one message", Length(2) + "{}", {"{}"}, ""},
      {"two messages", Length(7) + R"({"a":1})" + Length(2) + "[]", {R"({"a":1})", "[]"}, ""},
      {"an empty message", Length(0), {""}, ""},
      {"exactly the largest taken", Length(8) + "12345678", {"12345678"}, ""},
      {"the length cut short",
       Length(2).substr(0, 3),
       {},
       "The browser's pipe closed inside a message."},
      {"the message cut short",
       Length(2) + "{}" + Length(6) + "{\"a\"",
       {"{}"},
       "The browser's pipe closed inside a message."},
      {"a length above the largest taken",
       Length(9) + "123456789",
       {},
       "The browser's message of 9 bytes is longer than the 8 taken."},
      {"a length no browser sends",
       Length(0xFFFFFFFF),
       {},
       "The browser's message of 4294967295 bytes is longer than the 8 taken."},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    TFile file(row.input);
    std::vector<std::string> read;
    const std::string error = ErrorOf([&] {
      // The loop ends either on std::nullopt at a clean end of input or on a throw that ErrorOf
      // catches. Either way, read keeps the messages taken before the stop.
      while (const std::optional<std::string> message = ReadNativeMessage(file.File.get(), 8))
        read.push_back(*message);
    });
    EXPECT_EQ(read, row.messages);
    EXPECT_EQ(error, row.error);
  }
}

TEST(NativeMessage, WritesOneFlushedFrameAndRefusesWhatABrowserWouldNotTake) {
  TFile out;
  // Two frames go to one stream in order. The empty answer still gets its four length bytes and
  // nothing after them.
  WriteNativeMessage(out.File.get(), R"({"password":"x"})");
  WriteNativeMessage(out.File.get(), "");
  EXPECT_EQ(out.Bytes(), Length(16) + R"({"password":"x"})" + Length(0));

  // The largest a browser takes goes whole; one byte more goes nowhere.
  TFile largest;
  WriteNativeMessage(largest.File.get(), std::string(MaxMessageToBrowser, 'a'));
  // Four length bytes plus the whole payload.
  EXPECT_EQ(largest.Bytes().size(), 4 + MaxMessageToBrowser);
  TFile tooLong;
  EXPECT_EQ(ErrorOf([&] {
              WriteNativeMessage(tooLong.File.get(), std::string(MaxMessageToBrowser + 1, 'a'));
            }),
            "The answer of 1048577 bytes is longer than the 1048576 a browser takes.");
  // A refused answer leaves the stream untouched, without even a length prefix.
  EXPECT_EQ(tooLong.Bytes(), "");
}

using NativeMessageWrite = TempFolderTest;

TEST_F(NativeMessageWrite, AWriteThatFailsSaysThePipeIsClosed) {
  // A stream that takes no writes stands for the pipe the browser closed.
  WriteFile(folder / "in", "");
  // Opening with "rb" makes every fwrite on this stream fail, which is the failure
  // WriteNativeMessage is expected to report.
  std::unique_ptr<std::FILE, int (*)(std::FILE *)> readOnly{
      std::fopen((folder / "in").string().c_str(), "rb"), &std::fclose};
  ASSERT_NE(readOnly, nullptr);
  EXPECT_EQ(ErrorOf([&] { WriteNativeMessage(readOnly.get(), "{}"); }),
            "The browser's pipe is closed.");
}

} // namespace
