#include "import_sources.h"

#include <cerrno>
#include <cstdio>

#include "edge_list.h"
#include "import_formats.h"
#include "matrix_problems.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/stream_bytes.h"
#include "program_files.h"
#include "system_reason.h"

namespace chemins::importer {

const Format* formatNamed(std::string_view name) {
  for (const Format& format : kFormats) {
    for (const std::string_view known : format.names) {
      if (!known.empty() && known == name) return &format;
    }
  }
  return nullptr;
}

const Format& formatOf(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return kFormats[0];
  const std::string_view extension = path.substr(dot + 1);
  for (const Format& format : kFormats) {
    for (const std::string_view known : format.extensions) {
      if (!known.empty() && known == extension) return format;
    }
  }
  return kFormats[0];
}

std::string formatNames() {
  std::string names;
  for (std::size_t k = 0; k < std::size(kFormats); ++k) {
    if (k > 0) names += k + 1 == std::size(kFormats) ? " ou " : ", ";
    names += kFormats[k].names[0];
  }
  return names;
}

std::optional<std::string> readWhole(const std::string& path, std::string& why) {
  const FileHandle owned(path == "-" ? nullptr : platform::openFile(path, "rb"));
  std::FILE* file = path == "-" ? stdin : owned.get();
  platform::FileFacts facts;
  if (file == nullptr || (platform::fileFacts(platform::descriptorOf(file), facts) &&
                          facts.kind == platform::FileKind::Directory)) {
    why = file == nullptr ? file_checks::systemReason(errno) : "c'est un dossier";
    return std::nullopt;
  }
  std::string text;
  char chunk[65536];
  for (;;) {
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, got);
    // A standard input handed over non-blocking has nothing yet: it is waited
    // for, as the program waits for its console, and read on.
    if (!std::ferror(file) || !platform::awaitConsole(file)) break;
    std::clearerr(file);
  }
  if (std::ferror(file)) {
    why = file_checks::systemReason(errno);
    return std::nullopt;
  }
  return text;
}

namespace {

// The names one a line, as a person wrote them: the padding, whatever it
// was counted in, is the blanks at the end.
void takeNames(std::string_view text, std::int32_t size, ImportModel& model) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  for (std::int32_t point = 0; point < size; ++point) {
    if (text.empty()) {
      model.errors.push_back(
          {0, "texte.txt n'a que " + file_checks::countOf(static_cast<std::uint64_t>(point), "nom", "noms") +
                  " pour " + file_checks::countOf(static_cast<std::uint64_t>(size), "point", "points")});
      return;
    }
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view name = text.substr(0, end);
    while (!name.empty() && (name.back() == '\r' || name.back() == ' ' || name.back() == '\t')) {
      name.remove_suffix(1);
    }
    const std::string line = "texte.txt, ligne " + std::to_string(point + 1) + " : ";
    const std::size_t before = model.names.size();
    if (pointNamed(model, name, 0) == kNoPoint) {
      model.errors.back().text.insert(0, line);
    } else if (model.names.size() == before) {
      model.errors.push_back({0, line + "deux points s'appellent " + quoted(name)});
    }
    text.remove_prefix(std::min(end + 1, text.size()));
  }
}

// The longest line a names file needs: a record of the program (at most
// kLongestName + 1 bytes) padded by characters instead of bytes, each of up
// to four bytes in UTF-8, with its CR and a byte order mark before it.
constexpr std::size_t kLongestNameLine = 4 * (kLongestName + 1) + 4;

// The start of folder/texte.txt that the records of `size` points can reach:
// at most `size` lines, each of at most kLongestNameLine bytes. What is not a
// regular file (a device, a pipe that would be waited on forever) is refused
// before it is opened, and a line too long for any name is said at once,
// without reading on. nullopt, with the error in the model, on a refusal.
std::optional<std::string> readNameLines(const std::string& path, std::int32_t size, ImportModel& model) {
  const platform::PathKind kind = platform::pathKind(path, true);
  FileHandle file(kind == platform::PathKind::Other && file_checks::isRegularFile(path)
                      ? platform::openFile(path, "rb")
                      : nullptr);
  if (!file) {
    const bool absent = kind == platform::PathKind::Absent;
    model.errors.push_back(
        {0, "texte.txt illisible : " + (absent ? file_checks::systemReason(ENOENT)
                                               : std::string("ce n'est pas un fichier ordinaire"))});
    return std::nullopt;
  }
  std::string text;
  for (std::int32_t line = 1; line <= size; ++line) {
    std::size_t length = 0;
    int c = EOF;
    while ((c = platform::unlockedByte(file.get())) != EOF && c != '\n') {
      if (++length > kLongestNameLine) {
        model.errors.push_back({0, "texte.txt, ligne " + std::to_string(line) + " : plus de " +
                                       std::to_string(kLongestNameLine) +
                                       " octets sans fin de ligne, plus qu'aucun nom que le programme lit"});
        return std::nullopt;
      }
      text.push_back(static_cast<char>(c));
    }
    if (c == EOF) break;
    text.push_back('\n');
  }
  if (std::ferror(file.get())) {
    model.errors.push_back({0, "texte.txt illisible : " + file_checks::systemReason(errno)});
    return std::nullopt;
  }
  return text;
}

void takeCells(const RunState& state, ImportModel& model) {
  for (std::int32_t column = 0; column < state.size; ++column) {
    for (std::int32_t row = column + 1; row < state.size; ++row) {
      const std::int32_t value = cellAt(state, row, column);
      if (value != 0) {
        addPointEdge(model, static_cast<std::uint32_t>(column), static_cast<std::uint32_t>(row), value, 0);
      }
    }
  }
}

}  // namespace

void readFolder(const std::string& folder, ImportModel& model) {
  const std::int32_t size = file_checks::countFirstLine(file_checks::pathIn(folder, "matrice.txt")).numbers;
  RunState state;
  const file_checks::MatrixVerdict verdict = file_checks::loadMatrix(state, folder, size);
  if (verdict != file_checks::MatrixVerdict::Usable) {
    model.errors.push_back({0, verdict == file_checks::MatrixVerdict::Missing ? "pas de matrice.txt lisible"
                               : verdict == file_checks::MatrixVerdict::NoMemory
                                   ? "pas assez de mémoire pour lire matrice.txt"
                                   : "le programme refuserait matrice.txt : chemins-verifier dit pourquoi"});
    return;
  }
  const std::optional<std::string> names =
      readNameLines(file_checks::pathIn(folder, "texte.txt"), size, model);
  if (!names) return;
  takeNames(*names, size, model);
  if (model.errors.empty()) takeCells(state, model);
}

}  // namespace chemins::importer
