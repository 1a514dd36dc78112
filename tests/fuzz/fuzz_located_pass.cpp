// matrice.txt for the verifier's located pass, for a size taken from the
// input: either arbitrary bytes, or cells written in the usual layout (one
// row per line, single blanks) from a small table of texts, mostly 0 and 1,
// so that runs of 32 plain cells come often. Three things must hold:
// - the pass that takes plain runs 32 cells at a time finds exactly what the
//   number-by-number pass finds;
// - it finds a refusal exactly when the program refuses the matrix, as the
//   plain reading rules and check say;
// - every place it shows points at the first byte of its cell's number (its
//   sign or first digit) or at the character met where that number should
//   have begun, as the plain reading finds them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "matrix_problems.h"
#include "reference.h"

namespace {

using chemins::file_checks::MatrixFindings;
using chemins::file_checks::MatrixProblem;
using chemins::file_checks::Place;
using chemins::file_checks::ProblemKind;

MatrixFindings locate(const std::string& text, std::int32_t size, bool fast) {
  std::string bytes = text;
  std::FILE* file = fmemopen(bytes.data(), bytes.size(), "r");
  if (file == nullptr) std::abort();
  MatrixFindings findings = chemins::file_checks::locateProblems(file, size, true, fast);
  std::fclose(file);
  return findings;
}

std::string usualLayout(const std::uint8_t* data, std::size_t length, std::int32_t size, std::uint8_t mode) {
  static const char* const kTexts[] = {"0", "1", "0", "1", "0",  "1",           "0", "1",
                                       "0", "1", "2", "x", "-1", "99999999999", "",  "0 0"};
  const auto n = static_cast<std::size_t>(size);
  std::string text;
  const std::size_t cells = n * n - ((mode & 2) != 0 ? 1 : 0);
  for (std::size_t cell = 0; cell < cells; ++cell) {
    text += cell < length ? kTexts[data[cell] % 16] : "0";
    text += (cell + 1) % n != 0 ? " " : (mode & 4) != 0 ? "\r\n" : "\n";
  }
  return text;
}

auto problemKey(const MatrixProblem& p) {
  return std::make_tuple(p.kind, p.cell, p.order, p.place.line, p.place.column, p.value, p.character,
                         p.refused, p.otherCell, p.otherPlace.line, p.otherPlace.column, p.otherValue, p.line,
                         p.count);
}

auto countsKey(const MatrixFindings& f) {
  return std::make_tuple(f.errors, f.warnings, f.refusals, f.numbers, f.strays, f.needed, f.shortOfNumbers,
                         f.shown.size());
}

std::vector<std::size_t> lineStarts(const std::string& text) {
  std::vector<std::size_t> starts = {0, 0};  // lines count from 1
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '\n') starts.push_back(at + 1);
  }
  return starts;
}

std::size_t offsetOf(const std::vector<std::size_t>& starts, const Place& place) {
  if (place.line == 0 || place.line >= starts.size() || place.column == 0) std::abort();
  return starts[static_cast<std::size_t>(place.line)] + static_cast<std::size_t>(place.column) - 1;
}

void checkPlace(const chemins::test::ReadResult& literal, const std::vector<std::size_t>& starts,
                std::uint64_t cell, const Place& place) {
  if (cell >= literal.starts.size() || offsetOf(starts, place) != literal.starts[cell]) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const auto points = static_cast<std::int32_t>(1 + data[0] % 48);
  const std::uint8_t mode = data[1];
  const std::string text = (mode & 1) != 0 ? usualLayout(data + 2, size - 2, points, mode)
                                           : std::string(reinterpret_cast<const char*>(data + 2), size - 2);
  if (text.empty()) return 0;

  const MatrixFindings fast = locate(text, points, true);
  const MatrixFindings plain = locate(text, points, false);
  if (countsKey(fast) != countsKey(plain)) std::abort();
  for (std::size_t k = 0; k < plain.shown.size(); ++k) {
    if (problemKey(fast.shown[k]) != problemKey(plain.shown[k])) std::abort();
  }

  const auto count = static_cast<std::size_t>(points) * static_cast<std::size_t>(points);
  const chemins::test::ReadResult literal = chemins::test::literalRead(text, count);
  const bool refused =
      literal.status != chemins::MatrixRead::Complete || !chemins::test::literalCheck(literal.cells, points);
  if ((fast.refusals != 0) != refused) std::abort();
  if (fast.shortOfNumbers != (literal.status == chemins::MatrixRead::Short)) std::abort();

  const std::vector<std::size_t> starts = lineStarts(text);
  for (const MatrixProblem& p : fast.shown) {
    if (p.kind == ProblemKind::LineCount) continue;
    checkPlace(literal, starts, p.cell, p.place);
    if (p.kind == ProblemKind::Asymmetric) checkPlace(literal, starts, p.otherCell, p.otherPlace);
  }
  return 0;
}
