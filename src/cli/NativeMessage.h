// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The browsers' native messaging, as the program that a browser starts for its extension speaks
// it on its standard input and output: every message is a 32-bit length in the machine's byte
// order, then that many bytes of UTF-8 JSON. Apart from the program so that it can be fuzzed.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

// The browsers take at most this much in one message from the program.
inline constexpr uint32_t MaxMessageToBrowser = 1024 * 1024;
// What the program takes from the extension: a page address, a login and a field's rules, far
// below this.
inline constexpr uint32_t MaxMessageFromBrowser = 64 * 1024;

// Reads the next message of input (opened in binary mode). Nothing at the end of the input before
// a message's first byte: the browser closed the pipe. Raises EKvError for a length above max
// ("The browser's message of 70000 bytes is longer than the 65536 taken.") and for an input that
// ends inside a message ("The browser's pipe closed inside a message."); what was read of the
// message is gone then, so the caller ends.
std::optional<std::string> ReadNativeMessage(std::FILE *input,
                                             uint32_t max = MaxMessageFromBrowser);

// Writes message as one frame to output (opened in binary mode) and flushes it. Raises EKvError for
// a message above MaxMessageToBrowser, which the browser would refuse, and for a write that fails
// (the browser closed the pipe); nothing is written for the first.
void WriteNativeMessage(std::FILE *output, std::string_view message);
