// SPDX-License-Identifier: GPL-3.0-or-later
#include "sites/VisibleText.h"

#include "common/Unicode.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace {

// Plain characters show as themselves, Blank ones as empty room, and Hidden ones not at all.
enum class TKind { Plain, Blank, Hidden };

struct TRange {
  char32_t First, Last;
};

// What shows as empty room: the space separators, and the braille blank that looks like one.
constexpr TRange Blanks[] = {{0x20, 0x20},     {0xA0, 0xA0},     {0x1680, 0x1680},
                             {0x2000, 0x200A}, {0x202F, 0x202F}, {0x205F, 0x205F},
                             {0x2800, 0x2800}, {0x3000, 0x3000}};

// What does not show: control characters, the line and paragraph separators, the surrogates
// (only an unpaired one reaches here), and what Unicode says may be ignored in display.
constexpr TRange Hidden[] = {
    {0x00, 0x1F},     {0x7F, 0x9F},     {0xAD, 0xAD},       {0x34F, 0x34F},     {0x61C, 0x61C},
    {0x115F, 0x1160}, {0x17B4, 0x17B5}, {0x180B, 0x180F},   {0x200B, 0x200F},   {0x2028, 0x202E},
    {0x2060, 0x206F}, {0x3164, 0x3164}, {0xD800, 0xDFFF},   {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},
    {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFFB}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF}};

// A linear scan with inclusive bounds, so the order of the ranges does not matter.
bool IsIn(char32_t code, const auto &ranges) {
  return std::any_of(std::begin(ranges), std::end(ranges),
                     [code](const TRange &r) { return code >= r.First && code <= r.Last; });
}

// Blanks are tried first, so a code in both tables would count as a blank.
TKind KindOf(char32_t code) {
  if (IsIn(code, Blanks))
    return TKind::Blank;
  return IsIn(code, Hidden) ? TKind::Hidden : TKind::Plain;
}

// One character of a text, and whether it is written by its code.
struct TChar {
  char32_t Code;
  std::size_t At, Size; // its code units
  TKind Kind;
  bool AtEdge; // among the blanks and hidden characters before the first or after the last other
  bool ByCode;
};

// Unpaired surrogates are kept as their own code (one unit). Characters before the first Plain one
// or after the last are AtEdge; with no Plain character at all, every character is. ByCode holds
// for every hidden character, every blank other than U+0020, and U+0020 only at an edge: in "a b "
// the inner space shows as itself and the trailing one as [U+0020].
std::vector<TChar> CharsOf(std::u16string_view text) {
  std::vector<TChar> chars;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t at = i;
    const char32_t code = NextCodePoint(text, i, TKvLoneSurrogates::Keep);
    chars.push_back({code, at, i - at, KindOf(code), false, false});
  }
  const auto plain = [](const TChar &c) { return c.Kind == TKind::Plain; };
  const auto first = std::find_if(chars.begin(), chars.end(), plain);
  // The base of the reverse iterator points one past the last Plain character, so c >= last means
  // after it; when nothing is Plain it is begin.
  const auto last = std::find_if(chars.rbegin(), chars.rend(), plain).base();
  for (auto c = chars.begin(); c != chars.end(); ++c) {
    c->AtEdge = c < first || c >= last;
    c->ByCode =
        c->Kind == TKind::Hidden || (c->Kind == TKind::Blank && (c->Code != 0x20 || c->AtEdge));
  }
  return chars;
}

bool IsHexDigit(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

// Whether the text reads as the notation from at on: "[U+", hex digits, "]".
bool ReadsAsCode(std::u16string_view text, std::size_t at) {
  // Letter case is ignored in the prefix and in the digits, and at least one digit and a closing
  // bracket are needed: "[U+41]" reads as code, while "[U+]" and "[U+41" do not. The end < size
  // test keeps the bracket check inside the text.
  if (text.substr(at, 3) != u"[U+" && text.substr(at, 3) != u"[u+")
    return false;
  std::size_t end = at + 3;
  while (end < text.size() && IsHexDigit(text[end]))
    ++end;
  return end > at + 3 && end < text.size() && text[end] == u']';
}

// Digits are taken from the low nibble up and each is put in front, and the loop runs until at
// least four are written: 0x20 gives "[U+0020]", 0 gives "[U+0000]", and 0x1D173 gives
// "[U+1D173]".
void AppendCode(std::u16string &out, char32_t code) {
  constexpr char16_t Digits[] = u"0123456789ABCDEF";
  std::u16string hex;
  for (; code != 0 || hex.size() < 4; code >>= 4)
    hex.insert(hex.begin(), Digits[code & 0xF]);
  out += u"[U+" + hex + u"]";
}

// What is unusual in a text, in words, and how many of its characters are written by their code.
struct TUnusual {
  std::u16string Words;
  std::size_t Count = 0;
};

// Gives "a" for one part, "a and b" for two, and "a, b and c" for three.
std::u16string JoinWords(const std::vector<std::u16string> &parts) {
  std::u16string words;
  for (std::size_t i = 0; i < parts.size(); ++i)
    words += (i == 0 ? u"" : i + 1 == parts.size() ? u" and " : u", ") + parts[i];
  return words;
}

// With no Plain character, every blank counts as blanksOnly. Otherwise beforeAny stays true until
// the first character that is not AtEdge, which splits the edge blanks into leading and trailing.
// Hidden characters count wherever they stand. inner catches the remaining ByCode characters,
// which are blanks inside the text other than U+0020.
TUnusual UnusualIn(std::u16string_view text) {
  std::size_t leading = 0, trailing = 0, blanksOnly = 0, inner = 0, hidden = 0;
  const std::vector<TChar> chars = CharsOf(text);
  const bool allEdge =
      std::all_of(chars.begin(), chars.end(), [](const TChar &c) { return c.AtEdge; });
  bool beforeAny = true;
  for (const TChar &c : chars) {
    beforeAny = beforeAny && c.AtEdge;
    if (c.Kind == TKind::Hidden)
      ++hidden;
    else if (c.Kind == TKind::Blank && allEdge)
      ++blanksOnly;
    else if (c.Kind == TKind::Blank && c.AtEdge)
      ++(beforeAny ? leading : trailing);
    else if (c.ByCode)
      ++inner;
  }
  // The singular wording is used only for a count of exactly one.
  const auto counted = [](std::size_t n, const char16_t *one, const char16_t *more) {
    return std::u16string(n == 1 ? one : more);
  };
  std::vector<std::u16string> parts;
  if (blanksOnly > 0)
    parts.push_back(counted(blanksOnly, u"is a blank", u"is only blanks"));
  if (leading > 0)
    parts.push_back(counted(leading, u"begins with a blank", u"begins with blanks"));
  if (trailing > 0)
    parts.push_back(counted(trailing, u"ends with a blank", u"ends with blanks"));
  if (inner > 0)
    parts.push_back(counted(inner, u"holds a blank that is no plain space",
                            u"holds blanks that are no plain spaces"));
  if (hidden > 0)
    parts.push_back(counted(hidden, u"holds a character that does not show",
                            u"holds characters that do not show"));
  // The count is the number of ByCode characters and decides between "it" and "them" in the
  // question.
  return {JoinWords(parts), blanksOnly + leading + trailing + inner + hidden};
}

} // namespace

std::u16string VisibleText(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (const TChar &c : CharsOf(text)) {
    // A surrogate pair is copied as its two units. Only a "[" that would read as the notation is
    // written by code.
    if (c.ByCode || (c.Code == u'[' && ReadsAsCode(text, c.At)))
      AppendCode(out, c.Code);
    else
      out += text.substr(c.At, c.Size);
  }
  return out;
}

// The "[" of the notation does not count, because only ByCode is tested.
bool HasInvisibleDifference(std::u16string_view text) {
  const std::vector<TChar> chars = CharsOf(text);
  return std::any_of(chars.begin(), chars.end(), [](const TChar &c) { return c.ByCode; });
}

std::u16string UseAsTypedQuestion(const std::optional<std::u16string> &url,
                                  const std::optional<std::u16string> &login) {
  std::vector<std::u16string> sentences;
  std::size_t count = 0;
  const auto add = [&](const char16_t *name, const std::optional<std::u16string> &text) {
    if (!text)
      return;
    const TUnusual unusual = UnusualIn(*text);
    sentences.push_back(std::u16string(u"the ") + name + u" \"" + VisibleText(*text) + u"\" " +
                        unusual.Words);
    count += unusual.Count;
  };
  add(u"URL", url);
  add(u"login", login);
  const bool both = sentences.size() > 1;
  // at(0) raises std::out_of_range when neither text is given.
  std::u16string question = both ? sentences[0] + u", and " + sentences[1] : sentences.at(0);
  // Capitalizes the "the" that begins the first sentence.
  question[0] = u'T';
  question += both ? u". The password" : u". Its password";
  // The count adds up both texts: a URL with one trailing blank and no login gives "without it."
  question +=
      count > 1 ? u" differs from the one without them." : u" differs from the one without it.";
  question += both ? u" Use both as typed?" : u" Use it as typed?";
  return question;
}
