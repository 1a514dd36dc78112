/*
 * Answers questions about matrice.txt and texte.txt by running the program's own reader, check and
 * name lookup over a RunState. The size and width guesses work on a first line alone and touch no
 * state. The loaders fill the caller's state: loadMatrix sets the size and creates the storage,
 * then loadNames adds the names, and nameOf can look points up. matrixVerdictLine works on a state
 * of its own and counts problems itself when the matrix is unusable.
 */
#include "companion.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "console_number.h"
#include "matrix_file.h"
#include "names_file.h"

namespace chemins::companion {

namespace {

struct TextSource {
  std::string_view text;
  std::size_t at = 0;
  // The cast keeps bytes from 0x80 up positive, so that none passes for the -1 that marks the end.
  int peek() const { return at < text.size() ? static_cast<unsigned char>(text[at]) : -1; }
  void advance() { ++at; }
};

bool isRegularFile(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Cells that break the check: each nonzero diagonal cell, each entry of 2 or
// more, and each unequal mirror pair once.
std::uint64_t countProblems(const RunState& state) {
  // One cell can count more than once: a 2 on the diagonal adds two, and so does a 2 at row 0,
  // column 1 facing a 0.
  std::uint64_t problems = 0;
  for (std::int32_t column = 0; column < state.size; ++column) {
    for (std::int32_t row = 0; row < state.size; ++row) {
      const std::int32_t cell = cellAt(state, row, column);
      problems += (row == column && cell != 0) ? 1 : 0;
      problems += cell >= 2 ? 1 : 0;
      problems += (row < column && cell != cellAt(state, column, row)) ? 1 : 0;
    }
  }
  return problems;
}

}  // namespace

std::int32_t sizeFromLayout(std::string_view firstLine) {
  TextSource source{firstLine};
  std::int32_t count = 0;
  while (source.peek() >= 0) {
    const Converted number = convertNumber(source);
    if (number.kind == Conversion::Number) {
      ++count;
    } else if (number.kind == Conversion::NotANumber) {
      // The loop ends only when peek gives -1, so the character that is no number is stepped over
      // here.
      source.advance();
    }
  }
  return count;
}

std::int32_t widthFromRecords(std::string_view namesStart) {
  if (namesStart.empty()) {
    return -1;
  }
  std::string_view line = namesStart.substr(0, namesStart.find('\n'));
  // A CR goes only when a line feed followed it: "ABCD\r\nEF" gives 4 - 1 = 3, while "ABCD\r"
  // alone gives 4.
  if (line.size() < namesStart.size() && !line.empty() && line.back() == '\r') {
    line.remove_suffix(1);
  }
  return static_cast<std::int32_t>(line.size()) - 1;
}

std::optional<std::string> firstLineOf(const std::string& path) {
  if (!isRegularFile(path)) {
    return std::nullopt;
  }
  const FileHandle file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    return std::nullopt;
  }
  std::string line;
  for (int c = std::getc(file.get()); c != EOF && c != '\n'; c = std::getc(file.get())) {
    line.push_back(static_cast<char>(c));
  }
  if (!line.empty() && line.back() == '\r') {
    line.pop_back();
  }
  return line;
}

MatrixVerdict loadMatrix(RunState& state, const std::string& folder, std::int32_t size) {
  state.size = size;
  // Set before the first return, so they hold whatever the verdict.
  state.namesAnswer = 2;
  state.out.file = nullptr;
  state.out.captured = nullptr;
  if (size < 1) {
    return MatrixVerdict::Unusable;
  }
  if (!createStorage(state)) {
    return MatrixVerdict::NoMemory;
  }
  const FileHandle file(std::fopen((folder + "/matrice.txt").c_str(), "rb"));
  if (!file) {
    return MatrixVerdict::Missing;
  }
  const bool complete = readMatrix(state, file.get()) == MatrixRead::Complete;
  // The cells are checked only after a complete read.
  return complete && checkMatrix(state) ? MatrixVerdict::Usable : MatrixVerdict::Unusable;
}

std::string matrixVerdictLine(const std::string& folder, std::int32_t size) {
  RunState state;
  const std::string sized = ", taille " + std::to_string(size);
  switch (loadMatrix(state, folder, size)) {
    case MatrixVerdict::Missing:
      return "matrice.txt : absent ou illisible";
    case MatrixVerdict::NoMemory:
      return "matrice.txt : memoire insuffisante" + sized;
    case MatrixVerdict::Usable:
      return "matrice.txt : utilisable" + sized;
    case MatrixVerdict::Unusable:
      // Also reached with a size below 1, for which no storage was created: the size test below
      // then keeps countProblems from running.
      break;
  }
  // A size below 1 or a short file breaks no rule of the cells: one problem.
  const std::uint64_t problems = size < 1 ? 1 : std::max<std::uint64_t>(1, countProblems(state));
  return "matrice.txt : non utilisable" + sized + ", " + std::to_string(problems) + " probleme(s)";
}

bool loadNames(RunState& state, const std::string& folder, std::int32_t width) {
  const std::string path = folder + "/texte.txt";
  if (!isRegularFile(path)) {
    return false;
  }
  state.namesFile.stream.reset(std::fopen(path.c_str(), "rb"));
  if (!state.namesFile.stream) {
    return false;
  }
  // The loader receives nothing but the state, so the width goes in first.
  state.nameWidth = width;
  chemins::loadNames(state);
  return true;
}

// The program's own lookup prints into the run's output; the name is caught
// there and the output put back as it was.
std::string nameOf(RunState& state, std::int32_t point) {
  // Text still waiting goes to its former destination, not into the name.
  flushOutput(state.out);
  std::string name;
  std::FILE* const file = state.out.file;
  std::string* const captured = state.out.captured;
  state.out.file = nullptr;
  state.out.captured = &name;
  printName(state, point);
  // Flushed before the output is put back, or the name could stay in the buffer; `captured` must
  // not outlive the local string.
  flushOutput(state.out);
  state.out.file = file;
  state.out.captured = captured;
  return name;
}

}  // namespace chemins::companion
