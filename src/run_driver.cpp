#include "run_driver.h"

#include <cerrno>
#include <string_view>

#include "console_number.h"
#include "edge_report.h"
#include "matrix_check.h"
#include "matrix_parts.h"
#include "names_file.h"
#include "platform/platform.h"
#include "run_state.h"

namespace chemins {

namespace {

constexpr std::string_view kSizePrompt = "Taille de la matrice : ";
constexpr std::string_view kNamesPrompt =
    "Y-a t'il un fichier texte pour les chemins ? 1 pour oui, 0 pour non : ";
constexpr std::string_view kWidthPrompt = "Combien de personnages y a t-il : ";
constexpr std::string_view kUnusable = "Matrice non utilisable, impossible";

// The next character of the console. A console that has nothing yet rather
// than nothing more (one handed over non-blocking) is waited for, as a
// blocking one would be; any other error (EIO once the terminal is gone) ends
// the input.
int consoleChar(std::FILE* console) {
  int c = std::getc(console);
  while (c == EOF && std::ferror(console) != 0 && platform::awaitConsole(console)) {
    std::clearerr(console);
    c = std::getc(console);
  }
  return c;
}

struct ConsoleSource {
  std::FILE* file;
  int peek() {
    const int c = consoleChar(file);
    if (c != EOF) {
      std::ungetc(c, file);
    }
    return c;
  }
  void advance() { consoleChar(file); }
};

void discardLine(std::FILE* console) {
  int c = consoleChar(console);
  while (c != EOF && c != '\n') {
    c = consoleChar(console);
  }
}

// False, with nothing read, when the prompt could not be written: there is no
// one to answer a question that was never seen.
bool ask(RunState& state, std::FILE* console, std::string_view prompt, std::int32_t missing,
         std::int32_t& answer) {
  writeText(state.out, prompt);
  flushOutput(state.out);
  if (state.out.failed) {
    return false;
  }
  ConsoleSource source{console};
  const Converted converted = convertNumber(source);
  answer = converted.kind == Conversion::Number ? converted.value : missing;
  if (converted.kind != Conversion::Number) {
    discardLine(console);
  }
  return true;
}

// A file that could not be opened for want of memory, which must not pass
// for a missing one: that would print a verdict on a file never read.
bool openedOrAbsent(const FileHandle& file) { return file || errno != ENOMEM; }

enum class Examined { Searched, Unusable, NoMemory };

Examined examineAndSearch(RunState& state, EdgeForm form) {
  if (state.size < 1) {
    return Examined::Unusable;
  }
  errno = 0;
  const FileHandle file(std::fopen("matrice.txt", "rb"));
  if (!openedOrAbsent(file)) {
    return Examined::NoMemory;
  }
  const MatrixRead read = file ? readMatrix(state, file.get()).status : MatrixRead::Short;
  if (read == MatrixRead::NoMemory) {
    return Examined::NoMemory;
  }
  if (read != MatrixRead::Complete || !checkMatrix(state)) {
    return Examined::Unusable;
  }
  if (form == EdgeForm::Named && !loadNameRecords(state)) {
    return Examined::NoMemory;
  }
  printSearch(state, form);
  return Examined::Searched;
}

// Both files are opened in binary: the names file folds its line ends itself,
// so every platform prints the same, and for the matrix a carriage return
// before a line feed reads the same either way. Returns early when an answer
// cannot be asked; the caller looks at the output's state.
void runSteps(RunState& state, std::FILE* console) {
  std::int32_t namesAnswer = 0;
  if (!ask(state, console, kSizePrompt, 0, state.size) ||
      !ask(state, console, kNamesPrompt, 0, namesAnswer)) {
    return;
  }
  const EdgeForm form = edgeFormOf(namesAnswer);
  if (state.size >= 1 && !createStorage(state.storage, state.size)) {
    writeText(state.out, kNoMemory);
    return;
  }
  if (form == EdgeForm::Named) {
    errno = 0;
    state.namesFile.stream.reset(std::fopen("texte.txt", "rb"));
    if (!openedOrAbsent(state.namesFile.stream)) {
      writeText(state.out, kNoMemory);
      return;
    }
    if (!ask(state, console, kWidthPrompt, -1, state.nameWidth)) {
      return;
    }
  }
  writeText(state.out, "\n");
  const Examined examined = examineAndSearch(state, form);
  if (examined != Examined::Searched) {
    writeText(state.out, examined == Examined::Unusable ? kUnusable : kNoMemory);
  }
}

}  // namespace

// Without its buffer the Output still hands text straight through, so the
// memory message reaches the console even then.
int runProgram(const ProgramIo& io) {
  RunState state;
  state.out.file = io.display;
  state.out.captured = io.captured;
  if (state.out.capacity == 0) {
    writeText(state.out, kNoMemory);
  } else {
    runSteps(state, io.console);
  }
  flushOutput(state.out);
  if (!state.out.failed) {
    return 0;
  }
  if (io.errors != nullptr) {
    std::fwrite(kOutputLost.data(), 1, kOutputLost.size(), io.errors);
    std::fflush(io.errors);
  }
  return 1;
}

}  // namespace chemins
