// The forms of a name under which two spellings are compared: Unicode's
// composed normal form (NFC, through libutf8proc), under which "café" typed
// composed and decomposed is one name, and its case-folded form, under which
// "valence" and "Valence" are one; and the names nearest to one that matches
// none.
//
// Invariants:
// - A name of ASCII alone is its own NFC, and folds by ASCII's rule: no
//   library call and no copy beyond the result for the common case.
// - Text that is not UTF-8 is left as it is by both forms.
// - A build without libutf8proc (the build for Windows) normalizes nothing
//   and folds ASCII only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace chemins::importer {

std::string composed(std::string_view name);

std::string folded(std::string_view name);

// At most `most` of `names` nearest to `wanted`, the nearest first: those
// equal to it but for case, then those a few characters away (the
// distance of editing, case aside, at most a third of the name's length and
// at least 2). Empty when none is that near.
std::vector<std::string> nearestNames(const std::vector<std::string>& names, std::string_view wanted,
                                      std::size_t most);

}  // namespace chemins::importer
