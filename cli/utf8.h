// Strict UTF-8, and text shown so that it stays UTF-8 and stays visible.
//
// A well-formed sequence is the shortest form of a code point up to U+10FFFF
// that is not a surrogate (U+D800 to U+DFFF): overlong forms, surrogates,
// code points beyond U+10FFFF, stray continuation bytes and sequences cut
// short are not UTF-8, byte by byte.
//
// Invariants:
// - displayed() returns valid UTF-8 for any bytes, and never a control
//   character: every byte that is not part of a well-formed sequence becomes
//   \xHH (two capital hex digits), and every character that shownEscaped()
//   picks becomes an escape (\n, \r, \t, \xHH below U+0080, \u{HEX} above).
// - labelled() returns valid UTF-8 that XML takes, writes malformed bytes as
//   displayed() does, and has a space for each character displayed() escapes.
// - Which characters are escaped is decided by the one table behind
//   shownEscaped(); the escapes themselves do not depend on it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace chemins::utf8 {

// The character at text[at]: its code point and its length in bytes; length
// 0 when the bytes there are not a well-formed sequence.
struct Decoded {
  char32_t code = 0;
  std::size_t length = 0;
};
Decoded decode(std::string_view text, std::size_t at);

// Whether the whole of `text` is well-formed UTF-8.
bool isValid(std::string_view text);

// Whether the character is shown as an escape instead of itself: the control
// characters (C0, DEL, C1) that would move the cursor or change the terminal,
// and the bidirectional controls that would reorder the text around them.
bool shownEscaped(char32_t code);

// A byte as two capital hex digits, and as the escape \xHH.
std::string hexDigits(unsigned char byte);
std::string hexEscape(unsigned char byte);

// `text` with every malformed byte and every escaped character written out.
std::string displayed(std::string_view text);

// `text` as a label of a picture shows it: malformed bytes written out as
// displayed() writes them, so that a name reads the same in a picture and in
// a message, but every escaped character, and U+FFFE and U+FFFF, which XML
// does not allow, made a space: a label keeps to one line and its order.
std::string labelled(std::string_view text);

}  // namespace chemins::utf8
