/*
 * Asks its questions on the console, then reads matrice.txt, checks it and starts the search if it
 * is usable. One RunState carries the answers, the output and the storage from step to step, so
 * the size must be known before storage is created, and storage must exist before the matrix is
 * read. Failures show only in the text written: the return value is 0 on each path.
 */
#include "main.h"

#include <string_view>

#include "console_number.h"
#include "layered_search.h"
#include "matrix_file.h"
#include "names_file.h"
#include "run_state.h"

namespace chemins {

namespace {

constexpr std::string_view kSizePrompt = "Taille de la matrice : ";
constexpr std::string_view kNamesPrompt =
    "Y-a t'il un fichier texte pour les chemins ? 1 pour oui, 0 pour non : ";
constexpr std::string_view kWidthPrompt = "Combien de personnages y a t-il : ";
constexpr std::string_view kUnusable = "Matrice non utilisable, impossible";
constexpr std::string_view kNoMemory = "Memoire insuffisante, impossible";

struct ConsoleSource {
  std::FILE* file;
  // Puts the byte back, so repeated peeks see the same one until advance takes it.
  int peek() {
    const int c = std::getc(file);
    if (c != EOF) {
      std::ungetc(c, file);
    }
    return c;
  }
  void advance() { std::getc(file); }
};

void discardLine(std::FILE* console) {
  int c = std::getc(console);
  while (c != EOF && c != '\n') {
    c = std::getc(console);
  }
}

std::int32_t ask(RunState& state, std::FILE* console, std::string_view prompt, std::int32_t missing) {
  writeText(state.out, prompt);
  // Without the flush, the prompt could still sit in a buffer while the read waits for its answer.
  flushOutput(state.out);
  ConsoleSource source{console};
  const Converted answer = convertNumber(source);
  if (answer.kind == Conversion::Number) {
    return answer.value;
  }
  // Drops the rest of a bad line, so that "abc" fails one question and not the next as well.
  discardLine(console);
  return missing;
}

MatrixRead readMatrixFile(RunState& state) {
  const FileHandle file(std::fopen("matrice.txt", "rb"));
  return file ? readMatrix(state, file.get()) : MatrixRead::Short;
}

void examineAndSearch(RunState& state) {
  // A size below 1 has no storage to fill, so the file is not even opened.
  const MatrixRead read = state.size < 1 ? MatrixRead::Short : readMatrixFile(state);
  if (read == MatrixRead::NoMemory) {
    writeText(state.out, kNoMemory);
    return;
  }
  if (read != MatrixRead::Complete || !checkMatrix(state)) {
    writeText(state.out, kUnusable);
    return;
  }
  if (state.namesAnswer == 1) {
    loadNames(state);
  }
  searchLayers(state);
}

}  // namespace

// Both files are opened in binary: the names file folds its line ends itself,
// so every platform prints the same, and for the matrix a carriage return
// before a line feed reads the same either way.
int runProgram(const ProgramIo& io) {
  RunState state;
  state.out.file = io.display;
  state.out.captured = io.captured;
  state.size = ask(state, io.console, kSizePrompt, 0);
  state.namesAnswer = ask(state, io.console, kNamesPrompt, 0);
  // A size below 1 passes here and is reported as unusable only after the remaining questions.
  if (state.size >= 1 && !createStorage(state)) {
    writeText(state.out, kNoMemory);
    flushOutput(state.out);
    return 0;
  }
  if (state.namesAnswer == 1) {
    state.namesFile.stream.reset(std::fopen("texte.txt", "rb"));
    state.nameWidth = ask(state, io.console, kWidthPrompt, -1);
  }
  writeText(state.out, "\n");
  examineAndSearch(state);
  flushOutput(state.out);
  return 0;
}

}  // namespace chemins
