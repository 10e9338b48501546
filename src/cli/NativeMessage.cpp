// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/NativeMessage.h"

#include "common/KvError.h"
#include "common/Unicode.h"

#include <cstring>

namespace {

// Decimal text of a length, for the error messages below.
std::u16string Decimal(uint32_t value) {
  return Utf8ToUtf16(std::to_string(value));
}

// Reads exactly size bytes; false when the input ends before.
bool ReadExactly(std::FILE *input, void *buffer, std::size_t size) {
  return size == 0 || std::fread(buffer, 1, size, input) == size;
}

} // namespace

std::optional<std::string> ReadNativeMessage(std::FILE *input, uint32_t max) {
  uint8_t lengthBytes[sizeof(uint32_t)];
  // Zero bytes read means the pipe closed between messages, which ends the loop without an error;
  // one to three bytes means it closed inside the length prefix.
  const std::size_t got = std::fread(lengthBytes, 1, sizeof lengthBytes, input);
  if (got == 0)
    return std::nullopt;
  if (got < sizeof lengthBytes)
    throw EKvError(u"The browser's pipe closed inside a message.");
  uint32_t length = 0;
  // With little-endian order, the bytes 10 00 00 00 give a length of 16.
  std::memcpy(&length, lengthBytes, sizeof length); // the machine's own byte order
  // The length is checked before the buffer is allocated, so a huge prefix never allocates memory.
  if (length > max)
    throw EKvError(u"The browser's message of " + Decimal(length) + u" bytes is longer than the " +
                   Decimal(max) + u" taken.");
  std::string message(length, '\0');
  if (!ReadExactly(input, message.data(), length))
    throw EKvError(u"The browser's pipe closed inside a message.");
  return message;
}

void WriteNativeMessage(std::FILE *output, std::string_view message) {
  if (message.size() > MaxMessageToBrowser)
    throw EKvError(u"The answer of " + Decimal(uint32_t(message.size())) +
                   u" bytes is longer than the " + Decimal(MaxMessageToBrowser) +
                   u" a browser takes.");
  // The size was checked above to be at most 1 MiB, so this cast cannot truncate.
  const auto length = uint32_t(message.size());
  uint8_t lengthBytes[sizeof length];
  std::memcpy(lengthBytes, &length, sizeof length);
  // Flushing sends the frame at once, so the browser is not left waiting for it.
  if (std::fwrite(lengthBytes, 1, sizeof lengthBytes, output) != sizeof lengthBytes ||
      std::fwrite(message.data(), 1, message.size(), output) != message.size() ||
      std::fflush(output) != 0)
    throw EKvError(u"The browser's pipe is closed.");
}
