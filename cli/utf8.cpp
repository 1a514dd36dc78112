#include "utf8.h"

namespace chemins::utf8 {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

constexpr bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The characters shown as escapes, as ranges of code points.
struct CodeRange {
  char32_t first;
  char32_t last;
};
// U+009B is CSI, which some terminals act on as ESC [ does; the
// bidirectional embeddings, overrides and isolates reorder what follows them,
// so that a name could make a message read otherwise than it is.
constexpr CodeRange kEscaped[] = {
    {0x00, 0x1F},      // C0 controls
    {0x7F, 0x9F},      // DEL and the C1 controls
    {0x202A, 0x202E},  // bidirectional embeddings and overrides
    {0x2066, 0x2069},  // bidirectional isolates
};

// The sequence's length from its lead byte, 0 for a byte that cannot lead.
// C0 and C1 would only lead overlong forms, F5 to FF only code points beyond
// U+10FFFF.
std::size_t lengthFromLead(unsigned char lead) {
  return lead < 0x80 ? 1 : lead < 0xC2 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 0;
}

// The second byte's range carries the remaining rules: E0 and F0 start no
// overlong form, ED no surrogate, F4 nothing beyond U+10FFFF.
bool secondFits(unsigned char lead, unsigned char second) {
  const unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  const unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
  return second >= low && second <= high;
}

std::string escapeOf(char32_t code) {
  switch (code) {
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    default:
      break;
  }
  if (code < 0x80) {
    return hexEscape(static_cast<unsigned char>(code));
  }
  std::string digits;
  for (char32_t rest = code; rest != 0; rest >>= 4) {
    digits.insert(digits.begin(), kHex[rest & 0xF]);
  }
  return "\\u{" + digits + "}";
}

}  // namespace

Decoded decode(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t length = lengthFromLead(lead);
  if (length <= 1) {
    return {lead, length};
  }
  if (at + length > text.size() || !secondFits(lead, static_cast<unsigned char>(text[at + 1]))) {
    return {};
  }
  auto code = static_cast<char32_t>(lead & (0x7Fu >> length));
  for (std::size_t k = 1; k < length; ++k) {
    const auto byte = static_cast<unsigned char>(text[at + k]);
    if (!isContinuation(byte)) {
      return {};
    }
    code = static_cast<char32_t>((code << 6) | (byte & 0x3Fu));
  }
  return {code, length};
}

bool isValid(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = decode(text, at).length;
    if (length == 0) {
      return false;
    }
    at += length;
  }
  return true;
}

bool shownEscaped(char32_t code) {
  for (const CodeRange& range : kEscaped) {
    if (code >= range.first && code <= range.last) {
      return true;
    }
  }
  return false;
}

std::string hexDigits(unsigned char byte) { return {kHex[byte >> 4], kHex[byte & 0xF]}; }

std::string hexEscape(unsigned char byte) { return "\\x" + hexDigits(byte); }

namespace {

// The one rule for bytes that are not UTF-8, \xHH each; what stands for a
// character that shownEscaped() picks is the caller's.
template <class Escape>
std::string shownWith(std::string_view text, Escape escape) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const Decoded character = decode(text, at);
    if (character.length == 0) {
      shown += hexEscape(static_cast<unsigned char>(text[at]));
      ++at;
      continue;
    }
    if (shownEscaped(character.code)) {
      escape(shown, character.code);
    } else {
      shown.append(text.substr(at, character.length));
    }
    at += character.length;
  }
  return shown;
}

}  // namespace

std::string displayed(std::string_view text) {
  return shownWith(text, [](std::string& shown, char32_t code) { shown += escapeOf(code); });
}

// XML allows neither U+FFFE nor U+FFFF, which are whole UTF-8 characters.
std::string labelled(std::string_view text) {
  const std::string shown = shownWith(text, [](std::string& into, char32_t) { into += ' '; });
  std::string label;
  label.reserve(shown.size());
  for (std::size_t at = 0; at < shown.size();) {
    const std::string_view rest = std::string_view(shown).substr(at);
    const bool refused = rest.starts_with("\xEF\xBF\xBE") || rest.starts_with("\xEF\xBF\xBF");
    label.push_back(refused ? ' ' : shown[at]);
    at += refused ? 3 : 1;
  }
  return label;
}

}  // namespace chemins::utf8
