// The encoding of an input: UTF-8 checked byte by byte, other encodings
// (Windows' cp1252, Latin-1, whatever iconv knows) converted to UTF-8 through
// iconv, so that every name the import writes or prints is UTF-8.
//
// Invariants:
// - A text is taken as UTF-8 only when the whole of it is well-formed (the
//   rules of cli/utf8.h); the first byte that is not is named by its line
//   and column (in bytes, from 1).
// - A conversion gives all of the text or nothing: a byte the encoding does
//   not have stops it, named by its place.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "import_model.h"

namespace chemins::importer {

struct TextPlace {
  std::uint32_t line = 1;
  std::uint32_t column = 1;
};

// The place of the first byte of `text` that is not UTF-8; nullopt when it
// all is.
std::optional<TextPlace> firstNotUtf8(std::string_view text);

// What the import says of a text that is not UTF-8, at `place`: the byte and
// the options that convert it.
std::string notUtf8Text(std::string_view text, TextPlace place);

// `text` converted from `encoding` to UTF-8; nullopt, with the reason in
// `why`, when iconv does not know the encoding or meets a byte it cannot
// convert.
std::optional<std::string> toUtf8(std::string_view text, const std::string& encoding, std::string& why);

// `text` made UTF-8: converted from `encoding` into `storage`, and `text`
// made to show it, when one is named; else checked as it is. False, with an
// error in the model at the first byte in the way, when it cannot be.
bool asUtf8(std::string_view& text, std::string& storage, const std::string& encoding, ImportModel& model);

// Whether `encoding` names UTF-8 ("UTF-8", "utf8", any case).
bool isUtf8Name(std::string_view encoding);

}  // namespace chemins::importer
