// The strict UTF-8 check on the byte sequences where a lax decoder goes wrong,
// and the display of text that must stay UTF-8 and visible whatever its bytes.
#include "utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace chemins::utf8 {
namespace {

// Puts raw bytes through the four functions of the module: isValid accepts or refuses them,
// displayed rewrites them for a message, labelled for a picture's label, and decode reads one code
// point. The first two tests run tables of rows, compare the text byte for byte, then hand the
// result back to isValid, because the output must be UTF-8 even where the input is not. The checks
// do not stop at a failure, and there the row's name tells which sequence went wrong.
struct Utf8Case {
  const char* name;
  std::string bytes;
  // Separate from the shown text: U+009B is well formed, so it is valid, and it is escaped all the
  // same. Malformed bytes are the ones written as \x and two digits each.
  bool valid;
  std::string shown;
};

TEST(Utf8, StrictCheckAndDisplay) {
  // A literal is split where the letter after a hex escape could be a hex digit: \xA9 followed by
  // ans would be read on as \xA9a. A malformed sequence is escaped byte by byte and reading
  // resumes at the next whole character, so F0 9F C3 A9 keeps its last two bytes as they are. Some
  // refused rows would give a number if merely unpacked: C0 AF gives 0x2F, ED A0 80 gives 0xD800,
  // F4 90 80 80 gives 0x110000.
  const std::vector<Utf8Case> cases = {
      {"ASCII", "Paris", true, "Paris"},
      {"two bytes",
       "Orl\xC3\xA9"
       "ans",
       true,
       "Orl\xC3\xA9"
       "ans"},
      {"U+0080, the first of two bytes, a C1 control", "\xC2\x80", true, "\\u{80}"},
      {"U+009F, the last C1 control", "\xC2\x9F", true, "\\u{9F}"},
      {"U+00A0, the first after the C1 controls", "\xC2\xA0", true, "\xC2\xA0"},
      {"U+009B, CSI",
       "\xC2\x9B"
       "31m",
       true, "\\u{9B}31m"},
      {"U+202E, right-to-left override",
       "a\xE2\x80\xAE"
       "b",
       true, "a\\u{202E}b"},
      {"U+202A and U+2069, the ends of the bidirectional controls", "\xE2\x80\xAA\xE2\x81\xA9", true,
       "\\u{202A}\\u{2069}"},
      {"U+2029 and U+206A, beside them", "\xE2\x80\xA9\xE2\x81\xAA", true, "\xE2\x80\xA9\xE2\x81\xAA"},
      {"U+07FF, the last of two bytes", "\xDF\xBF", true, "\xDF\xBF"},
      {"U+0800, the first of three bytes", "\xE0\xA0\x80", true, "\xE0\xA0\x80"},
      {"U+D7FF, below the surrogates", "\xED\x9F\xBF", true, "\xED\x9F\xBF"},
      {"U+E000, above the surrogates", "\xEE\x80\x80", true, "\xEE\x80\x80"},
      {"U+FFFF", "\xEF\xBF\xBF", true, "\xEF\xBF\xBF"},
      {"U+10000, the first of four bytes", "\xF0\x90\x80\x80", true, "\xF0\x90\x80\x80"},
      {"U+10FFFF, the last code point", "\xF4\x8F\xBF\xBF", true, "\xF4\x8F\xBF\xBF"},
      {"overlong slash in two bytes", "\xC0\xAF", false, "\\xC0\\xAF"},
      {"overlong U+007F in two bytes", "\xC1\xBF", false, "\\xC1\\xBF"},
      {"overlong U+07FF in three bytes", "\xE0\x9F\xBF", false, "\\xE0\\x9F\\xBF"},
      {"overlong NUL in three bytes", "\xE0\x80\x80", false, "\\xE0\\x80\\x80"},
      {"overlong U+FFFF in four bytes", "\xF0\x8F\xBF\xBF", false, "\\xF0\\x8F\\xBF\\xBF"},
      {"surrogate U+D800", "\xED\xA0\x80", false, "\\xED\\xA0\\x80"},
      {"surrogate U+DFFF", "\xED\xBF\xBF", false, "\\xED\\xBF\\xBF"},
      {"surrogate pair", "\xED\xA0\xBD\xED\xB8\x80", false, "\\xED\\xA0\\xBD\\xED\\xB8\\x80"},
      {"U+110000, beyond the last", "\xF4\x90\x80\x80", false, "\\xF4\\x90\\x80\\x80"},
      {"lead F5, beyond the last", "\xF5\x80\x80\x80", false, "\\xF5\\x80\\x80\\x80"},
      {"bytes that never occur", "\xFE\xFF", false, "\\xFE\\xFF"},
      {"lone continuation", "a\x80z", false, "a\\x80z"},
      {"cut short at the end", "\xE2\x82", false, "\\xE2\\x82"},
      {"cut short before ASCII",
       "\xE2\x82"
       "A",
       false, "\\xE2\\x82A"},
      {"cut short before a whole character", "\xF0\x9F\xC3\xA9", false, "\\xF0\\x9F\xC3\xA9"},
      {"controls", "a\tb\r\n\x1B[31m\x7F", true, "a\\tb\\r\\n\\x1B[31m\\x7F"},
      {"NUL", std::string("a\0b", 3), true, "a\\x00b"},
      {"empty", "", true, ""},
  };
  for (const Utf8Case& c : cases) {
    EXPECT_EQ(isValid(c.bytes), c.valid) << c.name;
    EXPECT_EQ(displayed(c.bytes), c.shown) << c.name;
    EXPECT_TRUE(isValid(displayed(c.bytes))) << c.name;
  }
}

// A name reads the same in a picture's label as in a message: each byte that
// is not UTF-8 written the same way; only what a message escapes, and what
// XML refuses, is a space in a label.
TEST(Utf8, LabelsWriteMalformedBytesAsMessagesDo) {
  struct LabelCase {
    const char* name;
    std::string bytes;
    std::string label;
    bool asInMessages = false;  // nothing but malformed bytes to write out
  };
  // One replaced character gives one space, however many bytes it takes: the three of U+202E
  // become one space, while CR, LF and ESC in a row become three. The NUL row states its length,
  // because a string built from the pointer alone would end at the a.
  const std::vector<LabelCase> cases = {
      {"Latin-1 letter",
       "Orl\xE9"
       "ans",
       "Orl\\xE9ans", true},
      {"UTF-8 letter",
       "Orl\xC3\xA9"
       "ans",
       "Orl\xC3\xA9"
       "ans",
       true},
      {"cut short, then a whole character", "\xF0\x9F\xC3\xA9", "\\xF0\\x9F\xC3\xA9", true},
      {"surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80", true},
      {"C0 controls and DEL", "a\tb\r\n\x1B[31m\x7F", "a b   [31m "},
      {"C1 control CSI",
       "c\xC2\x9B"
       "d",
       "c d"},
      {"right-to-left override",
       "a\xE2\x80\xAE"
       "b",
       "a b"},
      {"U+FFFE and U+FFFF, refused by XML", "x\xEF\xBF\xBEy\xEF\xBF\xBFz", "x y z"},
      {"NUL", std::string("a\0b", 3), "a b"},
  };
  for (const LabelCase& c : cases) {
    EXPECT_EQ(labelled(c.bytes), c.label) << c.name;
    EXPECT_TRUE(isValid(labelled(c.bytes))) << c.name;
    // The flag is off where the two forms differ: U+FFFF stays as it is in a message and is a
    // space in a label.
    if (c.asInMessages) {
      EXPECT_EQ(labelled(c.bytes), displayed(c.bytes)) << c.name;
    }
  }
}

// One row for each encoded length, from one byte to four. For C3 A9 the lead gives 3 and the
// continuation 0x29, so 3 * 64 + 41 = 233, which is U+00E9; the length must be 2, the whole
// string.
TEST(Utf8, DecodesCodePoints) {
  const std::vector<std::pair<std::string, char32_t>> cases = {
      {"A", U'A'},
      {"\xC3\xA9", U'\u00E9'},
      {"\xE2\x82\xAC", U'\u20AC'},
      {"\xF0\x9F\x98\x80", U'\U0001F600'},
  };
  for (const auto& [bytes, code] : cases) {
    const Decoded decoded = decode(bytes, 0);
    EXPECT_EQ(decoded.code, code) << bytes;
    EXPECT_EQ(decoded.length, bytes.size()) << bytes;
  }
}

}  // namespace
}  // namespace chemins::utf8
