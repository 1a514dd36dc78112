/*
 * Brings an input to UTF-8, or says where it stops being convertible. asUtf8() either checks the
 * text in place or converts it through iconv into storage the caller owns; when it fails it adds
 * one error and leaves the text as it was. Places are worked out from byte offsets only once a bad
 * byte is met, and turned back into offsets to quote that byte.
 */
#include "text_encoding.h"

#if __has_include(<iconv.h>)
#include <iconv.h>
#define CHEMINS_HAS_ICONV 1
#endif

#include <cerrno>
#include <new>

#include "utf8.h"

namespace chemins::importer {

namespace {

TextPlace placeOf(std::string_view text, std::size_t at) {
  TextPlace place;
  for (std::size_t k = 0; k < at; ++k) {
    if (text[k] == '\n') {
      ++place.line;
      place.column = 1;
    } else {
      ++place.column;
    }
  }
  return place;
}

std::size_t offsetOf(std::string_view text, TextPlace place) {
  std::size_t at = 0;
  for (std::uint32_t line = 1; line < place.line && at < text.size(); ++at) line += text[at] == '\n' ? 1 : 0;
  return at + place.column - 1;
}

#if CHEMINS_HAS_ICONV
// Closes the handle on every way out of toUtf8(). iconv_open() reports failure as -1, not null,
// and such a handle must not be closed.
struct Converter {
  iconv_t handle;
  ~Converter() {
    if (handle != reinterpret_cast<iconv_t>(-1)) iconv_close(handle);
  }
};

#endif

}  // namespace

std::optional<TextPlace> firstNotUtf8(std::string_view text) {
  // ASCII bytes, most of any file, are passed over without decoding.
  for (std::size_t at = 0; at < text.size();) {
    if (static_cast<unsigned char>(text[at]) < 0x80) {
      ++at;
      continue;
    }
    const utf8::Decoded decoded = utf8::decode(text, at);
    // A length of 0 marks a malformed sequence; it must return here, since adding it to the offset
    // would loop forever.
    if (decoded.length == 0) return placeOf(text, at);
    at += decoded.length;
  }
  return std::nullopt;
}

std::string notUtf8Text(std::string_view text, TextPlace place) {
  const std::size_t at = offsetOf(text, place);
  const std::string byte = at < text.size() ? utf8::hexEscape(static_cast<unsigned char>(text[at])) : "";
  // A byte order mark of UTF-16 says what the file is.
  if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) {
    return "octet " + byte + " en colonne " + std::to_string(place.column) +
           " : le fichier est en UTF-16, pas en UTF-8 ; --encodage utf-16 le convertit";
  }
  return "octet " + byte + " en colonne " + std::to_string(place.column) +
         " : le fichier n'est pas en UTF-8 ; --encodage cp1252 le convertit s'il vient de Windows "
         "(--encodage latin1 pour Latin-1)";
}

bool isUtf8Name(std::string_view encoding) {
  std::string lower;
  for (const char c : encoding) {
    // Dashes and underscores are dropped wherever they stand, so "UTF-8", "utf_8" and "utf8" all
    // compare as "utf8".
    if (c != '-' && c != '_') lower.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
  }
  return lower == "utf8";
}

#if CHEMINS_HAS_ICONV
std::optional<std::string> toUtf8(std::string_view text, const std::string& encoding, std::string& why) {
  const Converter converter{iconv_open("UTF-8", encoding.c_str())};
  if (converter.handle == reinterpret_cast<iconv_t>(-1)) {
    why = "encodage inconnu : « " + encoding + " » (cp1252, latin1, iso-8859-15, utf-16...)";
    return std::nullopt;
  }
  // A first guess, half as much again plus 16 bytes: 100 bytes of input get 166. The loop enlarges
  // it when it is too small.
  std::string out(text.size() + text.size() / 2 + 16, '\0');
  char* in = const_cast<char*>(text.data());
  std::size_t inLeft = text.size();
  std::size_t done = 0;
  while (inLeft > 0) {
    // Taken afresh each round, because the resize below may move the buffer; `done` is what
    // carries over.
    char* to = out.data() + done;
    std::size_t outLeft = out.size() - done;
    const std::size_t result = iconv(converter.handle, &in, &inLeft, &to, &outLeft);
    // Updated before the result is looked at: a call that stops for lack of room has already
    // written part of the output and moved `in` past what it converted, so the next call goes on
    // from there.
    done = out.size() - outLeft;
    if (result != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    // On failure iconv leaves `in` at the start of the sequence it could not convert, which gives
    // the place.
    const TextPlace place = placeOf(text, static_cast<std::size_t>(in - text.data()));
    why = "ligne " + std::to_string(place.line) + ", colonne " + std::to_string(place.column) +
          " : un octet que l'encodage " + encoding + " n'a pas";
    return std::nullopt;
  }
  out.resize(done);
  return out;
}

#else
// A build without iconv (the build for Windows) converts nothing.
std::optional<std::string> toUtf8(std::string_view, const std::string& encoding, std::string& why) {
  why =
      "cette construction ne convertit aucun encodage (" + encoding + ") : convertissez le fichier en UTF-8";
  return std::nullopt;
}
#endif

bool asUtf8(std::string_view& text, std::string& storage, const std::string& encoding, ImportModel& model) {
  if (encoding.empty()) {
    const std::optional<TextPlace> place = firstNotUtf8(text);
    if (place) model.errors.push_back({place->line, notUtf8Text(text, *place)});
    return !place;
  }
  std::string why;
  std::optional<std::string> converted = toUtf8(text, encoding, why);
  if (!converted) {
    model.errors.push_back({0, "--encodage " + encoding + " : " + why});
    return false;
  }
  storage = std::move(*converted);
  // From here `text` points into `storage`, which must outlive it and stay unchanged.
  text = storage;
  return true;
}

}  // namespace chemins::importer
