#include "program_files.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <limits>

#include "console_number.h"
#include "edge_report.h"
#include "matrix_check.h"
#include "matrix_parts.h"
#include "names_file.h"
#include "platform/paths.h"
#include "platform/platform.h"
#include "platform/stream_bytes.h"
#include "system_reason.h"

namespace chemins::file_checks {

bool isRegularFile(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(platform::pathOf(path), error);
}

namespace {

struct TextSource {
  std::string_view text;
  std::size_t pos = 0;
  int peek() const { return pos < text.size() ? static_cast<unsigned char>(text[pos]) : -1; }
  void advance() { ++pos; }
};

std::int32_t clampedCount(std::uint64_t count) {
  return static_cast<std::int32_t>(std::min<std::uint64_t>(count, std::numeric_limits<std::int32_t>::max()));
}

FileHandle openMatrix(const std::string& folder) {
  const std::string path = pathIn(folder, "matrice.txt");
  return FileHandle(isRegularFile(path) ? platform::openFile(path, "rb") : nullptr);
}

// Without the program's storage the pass does not compare mirrors: the
// program would not read the file at all.
MatrixFindings locateIn(const std::string& folder, std::int32_t size, bool pairs) {
  const FileHandle file = openMatrix(folder);
  return file ? locateProblems(file.get(), size, pairs) : MatrixFindings{};
}

// Each number is followed by one skipped byte, as in the matrix reader, so
// that "0,,1" counts the two numbers the reader would take from it.
template <class Source>
std::int32_t countNumbers(Source& source) {
  std::uint64_t count = 0;
  for (;;) {
    const Converted number = convertNumber(source);
    if (number.kind == Conversion::EndOfInput) {
      return clampedCount(count);
    }
    count += number.kind == Conversion::Number ? 1 : 0;
    if (source.peek() >= 0) {
      source.advance();
    }
  }
}

// A stream up to its first line feed, which reads as the end. A carriage
// return before it is white space to the conversion, so it counts the same
// whether it is dropped or not.
struct FirstLineSource {
  std::FILE* file;
  int peek() {
    const int c = platform::unlockedByte(file);
    if (c == EOF) {
      return -1;
    }
    ungetc(c, file);
    return c == '\n' ? -1 : c;
  }
  void advance() { platform::unlockedByte(file); }
};

}  // namespace

std::string pathIn(const std::string& folder, std::string_view name) {
  return folder.empty() ? std::string(name) : folder + "/" + std::string(name);
}

std::int32_t sizeFromLayout(std::string_view firstLine) {
  TextSource source{firstLine};
  return countNumbers(source);
}

FirstLine countFirstLine(const std::string& path, bool count) {
  FirstLine first;
  errno = 0;
  const FileHandle file(isRegularFile(path) ? platform::openFile(path, "rb") : nullptr);
  if (!file) {
    first.error = errno;
    return first;
  }
  first.opened = true;
  FirstLineSource source{file.get()};
  if (count) {
    first.numbers = countNumbers(source);
  } else {
    source.peek();
  }
  first.error = std::ferror(file.get()) != 0 ? errno : 0;
  return first;
}

std::int32_t widthFromRecords(std::string_view namesStart) {
  if (namesStart.empty()) {
    return -1;
  }
  const std::size_t lineFeed = namesStart.find('\n');
  std::size_t length = lineFeed == std::string_view::npos ? namesStart.size() : lineFeed;
  if (lineFeed != std::string_view::npos && length > 0 && namesStart[length - 1] == '\r') {
    --length;
  }
  return clampedCount(length) - 1;
}

std::int32_t widthOfFile(const std::string& path) {
  const FileHandle file(isRegularFile(path) ? platform::openFile(path, "rb") : nullptr);
  if (!file) {
    return -1;
  }
  std::uint64_t length = 0;
  int last = EOF;
  int c = EOF;
  while (length < kFirstLineBytes && (c = platform::unlockedByte(file.get())) != EOF && c != '\n') {
    ++length;
    last = c;
  }
  if (length == 0 && c == EOF) {
    return -1;
  }
  return clampedCount(c == '\n' && last == '\r' ? length - 1 : length) - 1;
}

std::optional<std::string> firstLineOf(const std::string& path) {
  const FileHandle file(isRegularFile(path) ? platform::openFile(path, "rb") : nullptr);
  if (!file) {
    return std::nullopt;
  }
  std::string line;
  char chunk[4096];
  for (;;) {
    const std::size_t got = std::fread(chunk, 1, sizeof chunk, file.get());
    const std::string_view part(chunk, got);
    const std::size_t lineFeed = part.find('\n');
    line.append(part.substr(0, lineFeed));
    if (lineFeed != std::string_view::npos || got < sizeof chunk) {
      break;
    }
  }
  if (!line.empty() && line.back() == '\r') {
    line.pop_back();
  }
  return line;
}

// In the order the program meets them, except that a missing file comes
// first: the program would only say that the matrix is unusable, which for a
// tool means it has nothing to work on.
namespace {

// loadMatrix, with what the reader found beside the cells.
MatrixVerdict loadReading(RunState& state, const std::string& folder, std::int32_t size, int* readError,
                          ReadFindings& found) {
  state.size = size;
  const FileHandle file = openMatrix(folder);
  if (!file) {
    return MatrixVerdict::Missing;
  }
  if (size < 1) {
    return MatrixVerdict::Unusable;
  }
  if (!createStorage(state.storage, size)) {
    return MatrixVerdict::NoMemory;
  }
  const MatrixReading reading = readMatrix(state, file.get());
  const MatrixRead read = reading.status;
  found = reading.found;
  if (read == MatrixRead::Failed) {
    if (readError != nullptr) {
      *readError = errno;
    }
    return MatrixVerdict::Unreadable;
  }
  if (read == MatrixRead::NoMemory) {
    return MatrixVerdict::NoMemory;
  }
  return read == MatrixRead::Complete && checkMatrix(state) ? MatrixVerdict::Usable : MatrixVerdict::Unusable;
}

}  // namespace

MatrixVerdict loadMatrix(RunState& state, const std::string& folder, std::int32_t size, int* readError) {
  ReadFindings found;
  return loadReading(state, folder, size, readError, found);
}

// The located pass runs when the program would refuse the matrix, or when
// the reader met stray characters or numbers beyond 32 bits in a matrix it
// takes all the same. The program's storage is given back before the file is
// read again, when it is refused, so that the pass's own memory comes in its
// place instead of on top of it.
MatrixReport reportOnMatrix(RunState& state, const std::string& folder, std::int32_t size) {
  MatrixReport report;
  report.size = size;
  ReadFindings found;
  report.verdict = loadReading(state, folder, size, &report.readError, found);
  const bool irregular = found.strayCharacters != 0 || found.saturatedNumbers != 0;
  if (size < 1 || report.verdict == MatrixVerdict::Missing || report.verdict == MatrixVerdict::Unreadable ||
      (report.verdict == MatrixVerdict::Usable && !irregular)) {
    return report;
  }
  // A usable matrix keeps its storage for the search that follows; the pass
  // then compares no mirrors and needs little memory of its own.
  const bool usable = report.verdict == MatrixVerdict::Usable;
  if (!usable) {
    state.storage = WorkingStorage{};
  }
  report.findings = locateIn(folder, size, report.verdict == MatrixVerdict::Unusable);
  if (report.findings.readError != 0) {
    report.verdict = MatrixVerdict::Unreadable;
    report.readError = report.findings.readError;
  }
  return report;
}

std::string verdictLine(const MatrixReport& report) {
  const std::string size = std::to_string(report.size);
  const std::string problems = countOf(report.findings.errors, "problème", "problèmes");
  switch (report.verdict) {
    case MatrixVerdict::Missing:
      return "matrice.txt : introuvable";
    case MatrixVerdict::Usable:
      return "matrice.txt : utilisable, taille " + size;
    case MatrixVerdict::NoMemory:
      return "matrice.txt : non vérifiable, pas assez de mémoire pour " + size +
             " points (le programme dirait « Memoire insuffisante, impossible »), " + problems;
    case MatrixVerdict::Unreadable:
      return "matrice.txt : illisible, " + systemReason(report.readError);
    case MatrixVerdict::Unusable:
      break;
  }
  if (report.size < 1) {
    return "matrice.txt : non utilisable, taille inconnue";
  }
  return "matrice.txt : non utilisable, " + problems + " (taille " + size + ")";
}

std::string matrixVerdictLine(const std::string& folder, std::int32_t size) {
  RunState state;
  return verdictLine(reportOnMatrix(state, folder, size));
}

bool openNames(RunState& state, const std::string& folder, std::int32_t width) {
  const std::string path = pathIn(folder, "texte.txt");
  std::error_code error;
  if (!std::filesystem::exists(platform::pathOf(path), error)) {
    return false;
  }
  state.nameWidth = width;
  state.namesFile.stream.reset(isRegularFile(path) ? platform::openFile(path, "rb") : nullptr);
  loadNameRecords(state);
  return true;
}

std::string nameOf(const RunState& state, std::int32_t point) {
  std::string name(nameRoom(state.nameWidth), '\0');
  name.resize(nameInto(namesOf(state), point, name.data(), name.size()));
  return name;
}

std::string endMessageOf(SearchEnd::Kind kind, std::int32_t size) {
  char text[kLongestEndMessage];
  return std::string(text, endMessage(kind, size, text));
}

SearchRecord recordSearch(RunState& state, bool keepEdges) {
  struct Recorder {
    SearchRecord& record;
    bool keepEdges;
    std::int32_t size;
    void edge(std::int32_t source, std::int32_t destination, std::int64_t layer) {
      if (keepEdges) {
        record.edges.push_back({layer, source, destination});
      }
    }
    bool layerEnded(std::int64_t) { return true; }
    void searchEnded(const SearchEnd& end) { record.endMessage = endMessageOf(end.kind, size); }
  };
  SearchRecord record;
  Recorder recorder{record, keepEdges, state.size};
  record.end = searchLayers(state.storage, searchOptions(state), sinkOf(recorder));
  return record;
}

}  // namespace chemins::file_checks
