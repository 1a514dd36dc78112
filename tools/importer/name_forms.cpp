/*
 * Puts names into a composed form and a case-folded form, and ranks a list of names by how few
 * edits separate them from a wanted one. When utf8proc is built in, names with non-ASCII bytes go
 * through it; otherwise composed copies the bytes and folded lowers only A to Z. The ranking folds
 * both sides and compares code points rather than bytes, so an accented letter held in one code
 * point costs one edit, not two.
 */
#include "name_forms.h"

#if CHEMINS_HAS_UTF8PROC
#include <utf8proc.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

#include "utf8.h"

namespace chemins::importer {

namespace {

// Bytes of 0x80 and above fall outside A to Z, so UTF-8 sequences pass through intact.
std::string asciiFolded(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return out;
}

#if CHEMINS_HAS_UTF8PROC
bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The text mapped by utf8proc with `options`; as it is when it is not UTF-8.
std::string mapped(std::string_view text, int options) {
  utf8proc_uint8_t* out = nullptr;
  // The length is passed explicitly, so the view needs no terminating zero.
  const utf8proc_ssize_t length =
      utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                   static_cast<utf8proc_ssize_t>(text.size()), &out, static_cast<utf8proc_option_t>(options));
  // Every utf8proc error is negative, so the shortage must be picked out before the general
  // fallback below.
  if (length == UTF8PROC_ERROR_NOMEM) throw std::bad_alloc();
  if (length < 0) return std::string(text);
  std::string result(reinterpret_cast<const char*>(out), static_cast<std::size_t>(length));
  std::free(out);
  return result;
}
#endif

// The code points of a folded name, for the distance of editing.
std::u32string codePoints(std::string_view text) {
  std::u32string points;
  for (std::size_t at = 0; at < text.size();) {
    const utf8::Decoded decoded = utf8::decode(text, at);
    // An undecodable byte counts as one point of its own value, and the step of one keeps the loop
    // advancing.
    points.push_back(decoded.length == 0 ? static_cast<unsigned char>(text[at]) : decoded.code);
    at += decoded.length == 0 ? 1 : decoded.length;
  }
  return points;
}

// Levenshtein's distance, given up once it passes `limit`.
std::size_t distance(const std::u32string& a, const std::u32string& b, std::size_t limit) {
  // Each surplus code point costs at least one edit, so the difference in length already bounds
  // the distance from below.
  if ((a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) > limit) return limit + 1;
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t k = 0; k <= b.size(); ++k) row[k] = k;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // One row serves for the whole table: diagonal keeps the previous row's value at k - 1, which
    // the loop has already overwritten.
    std::size_t diagonal = row[0];
    row[0] = i;
    std::size_t least = row[0];
    for (std::size_t k = 1; k <= b.size(); ++k) {
      const std::size_t above = row[k];
      row[k] = std::min({row[k] + 1, row[k - 1] + 1, diagonal + (a[i - 1] == b[k - 1] ? 0 : 1)});
      diagonal = above;
      least = std::min(least, row[k]);
    }
    // The least value of a row never decreases in later rows, so the final distance must exceed
    // the limit too.
    if (least > limit) return limit + 1;
  }
  return row[b.size()];
}

}  // namespace

std::string composed(std::string_view name) {
#if CHEMINS_HAS_UTF8PROC
  if (!isAscii(name)) return mapped(name, UTF8PROC_STABLE | UTF8PROC_COMPOSE);
#endif
  return std::string(name);
}

std::string folded(std::string_view name) {
#if CHEMINS_HAS_UTF8PROC
  if (!isAscii(name)) return mapped(name, UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_CASEFOLD);
#endif
  return asciiFolded(name);
}

std::vector<std::string> nearestNames(const std::vector<std::string>& names, std::string_view wanted,
                                      std::size_t most) {
  const std::u32string target = codePoints(folded(wanted));
  // Up to 8 code points allow 2 edits; 9 allow 3, and 12 allow 4.
  const std::size_t limit = std::max<std::size_t>(2, target.size() / 3);
  std::vector<std::pair<std::size_t, std::size_t>> near;  // distance, place in names
  for (std::size_t k = 0; k < names.size(); ++k) {
    const std::size_t away = distance(codePoints(folded(names[k])), target, limit);
    if (away <= limit) near.emplace_back(away, k);
  }
  // Stable, so names at equal distance keep their order in the list.
  std::stable_sort(near.begin(), near.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> found;
  for (std::size_t k = 0; k < near.size() && k < most; ++k) found.push_back(names[near[k].second]);
  return found;
}

}  // namespace chemins::importer
