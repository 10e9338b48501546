// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Texts shown so that two that differ never look the same. A URL or login gives its password
// character for character, so a blank at an end, or a character that does not show, makes another
// password from a text that looks like the first. Such characters are written as their code in
// square brackets, "[U+0020]"; every other character shows as itself. Pure functions.

#include <optional>
#include <string>
#include <string_view>

// The text with each of these characters written as "[U+XXXX]" (four to six capital hex digits):
// blanks (spaces of every width, the no-break ones, U+2800) at either end, with the characters
// that do not show around them; blanks other than U+0020 anywhere; control characters (C0, DEL,
// C1); characters that do not show (format characters such as the zero-width ones, the bidi
// controls, the byte-order mark and the soft hyphen; the line and paragraph separators; variation
// selectors, fillers and tags, the rest of what Unicode says may be ignored in display); and
// surrogates without a partner. A "[" that begins what reads as that notation ("[U+", hex digits,
// "]", letter case aside) is written "[U+005B]", so every "[U+...]" of the result is a character
// made visible, and two different texts never give the same result.
std::u16string VisibleText(std::u16string_view text);

// Whether VisibleText writes a character of the text by its code, the "[" of the notation aside: a
// new URL or login with such a character asks the user's word before it is used. A blank within
// the text that is no plain space counts too: it looks like the space the keyboard types, which
// would give another password.
bool HasInvisibleDifference(std::u16string_view text);

// The question that a new URL or login with an invisible difference asks before its password is
// derived, naming each text that needs the user's word (at least one), as VisibleText shows it,
// and what is unusual in it:
// The URL "https://example.com[U+0020]" ends with a blank. Its password differs from the one
// without it. Use it as typed?
std::u16string UseAsTypedQuestion(const std::optional<std::u16string> &url,
                                  const std::optional<std::u16string> &login);
