// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// International host names in the ASCII form browsers send, through Qt's conversion (the
// mapping of the international domain names standard that browsers follow).

#include <optional>
#include <string>
#include <string_view>

// "xn--bcher-kva.example" for "Bücher.example", in lower case; none for a name without such a
// form. A TKvHostToAscii of the core.
std::optional<std::string> HostToAscii(std::u16string_view host);
