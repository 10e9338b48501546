// SPDX-License-Identifier: GPL-3.0-or-later
// Whatever a browser, or anything else, writes to the native messaging program's input, the
// reader hands on whole frames only, none longer than it takes, each exactly as the frame held
// it; a clean end comes only after the last byte, and anything else is refused with an error, never
// a crash. Written again, the messages read give back the input they came from.

#include "FuzzSupport.h"
#include "cli/NativeMessage.h"
#include "common/KvError.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // The largest message taken comes from the first byte, so that short inputs meet the limit.
  const uint32_t max = size > 0 ? data[0] : 0;
  const std::string input(reinterpret_cast<const char *>(data), size);
  std::string buffer = input;
  std::FILE *in = fmemopen(buffer.empty() ? nullptr : buffer.data(), size, "rb");
  Check(in != nullptr || size == 0);
  if (in == nullptr)
    return 0;
  char *written = nullptr;
  std::size_t writtenSize = 0;
  std::FILE *out = open_memstream(&written, &writtenSize);
  Check(out != nullptr);

  bool cleanEnd = false;
  try {
    while (const std::optional<std::string> message = ReadNativeMessage(in, max)) {
      Check(message->size() <= max);
      WriteNativeMessage(out, *message);
    }
    cleanEnd = true;
  } catch (const EKvError &) {
  }
  const long consumed = std::ftell(in);
  std::fclose(in);
  std::fclose(out);
  const std::string again(written, writtenSize);
  std::free(written);

  // The frames written again are the input up to the last whole frame: all of it at a clean end.
  Check(input.starts_with(again));
  if (cleanEnd)
    Check(again == input && consumed == long(size));
  else
    Check(again.size() < input.size());
  return 0;
}
