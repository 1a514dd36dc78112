#include "import_sources.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "companion.h"
#include "edge_list.h"
#include "graph_files.h"
#include "matrix_problems.h"
#include "system_reason.h"

namespace chemins::importer {

std::optional<Format> formatNamed(std::string_view name) {
  if (name == "liste" || name == "csv") return Format::EdgeList;
  if (name == "table") return Format::Table;
  if (name == "dot" || name == "gv") return Format::Graphviz;
  if (name == "graphml") return Format::Graphml;
  return std::nullopt;
}

Format formatOf(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
  if (extension == "dot" || extension == "gv") return Format::Graphviz;
  if (extension == "graphml" || extension == "xml") return Format::Graphml;
  return Format::EdgeList;
}

std::optional<std::string> readWhole(const std::string& path, std::string& why) {
  const FileHandle owned(path == "-" ? nullptr : std::fopen(path.c_str(), "rb"));
  std::FILE* file = path == "-" ? stdin : owned.get();
  struct stat status {};
  if (file == nullptr || (fstat(fileno(file), &status) == 0 && S_ISDIR(status.st_mode))) {
    why = file == nullptr ? companion::systemReason(errno) : "c'est un dossier";
    return std::nullopt;
  }
  std::string text;
  char chunk[65536];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, got);
  if (std::ferror(file)) {
    why = companion::systemReason(errno);
    return std::nullopt;
  }
  return text;
}

void readNetwork(std::string_view text, Format format, const ReadChoices& choices, ImportModel& model) {
  switch (format) {
    case Format::EdgeList:
      readEdgeList(text, choices.columns, model);
      break;
    case Format::Table:
      readTable(text, model);
      break;
    case Format::Graphviz:
      readGraphviz(text, model);
      break;
    case Format::Graphml:
      readGraphml(text, model);
      break;
  }
}

namespace {

// The names one a line, as a person wrote them: the padding, whatever it
// was counted in, is the blanks at the end.
void takeNames(std::string_view text, std::int32_t size, ImportModel& model) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  for (std::int32_t point = 0; point < size; ++point) {
    if (text.empty()) {
      model.errors.push_back(
          {0, "texte.txt n'a que " + companion::countOf(static_cast<std::uint64_t>(point), "nom", "noms") +
                  " pour " + companion::countOf(static_cast<std::uint64_t>(size), "point", "points")});
      return;
    }
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view name = text.substr(0, end);
    while (!name.empty() && (name.back() == '\r' || name.back() == ' ' || name.back() == '\t')) {
      name.remove_suffix(1);
    }
    const std::string line = "texte.txt, ligne " + std::to_string(point + 1) + " : ";
    if (model.index.contains(std::string(name))) {
      model.errors.push_back({0, line + "deux points s'appellent " + quoted(name)});
    } else if (pointNamed(model, name, 0) == kNoPoint) {
      model.errors.back().text.insert(0, line);
    }
    text.remove_prefix(std::min(end + 1, text.size()));
  }
}

void takeCells(const RunState& state, ImportModel& model) {
  for (std::int32_t column = 0; column < state.size; ++column) {
    for (std::int32_t row = column + 1; row < state.size; ++row) {
      const std::int32_t value = cellAt(state, row, column);
      if (value != 0) {
        addEdge(model, model.names[static_cast<std::size_t>(column)],
                model.names[static_cast<std::size_t>(row)], value, 0);
      }
    }
  }
}

}  // namespace

void readFolder(const std::string& folder, ImportModel& model) {
  const std::int32_t size = companion::sizeFromLayout(
      companion::firstLineOf(companion::pathIn(folder, "matrice.txt")).value_or(""));
  RunState state;
  const companion::MatrixVerdict verdict = companion::loadMatrix(state, folder, size);
  if (verdict != companion::MatrixVerdict::Usable) {
    model.errors.push_back({0, verdict == companion::MatrixVerdict::Missing ? "pas de matrice.txt lisible"
                               : verdict == companion::MatrixVerdict::NoMemory
                                   ? "pas assez de mémoire pour lire matrice.txt"
                                   : "le programme refuserait matrice.txt : chemins-verifier dit pourquoi"});
    return;
  }
  std::string why;
  const std::optional<std::string> names = readWhole(companion::pathIn(folder, "texte.txt"), why);
  if (!names) {
    model.errors.push_back({0, "texte.txt illisible : " + why});
    return;
  }
  takeNames(*names, size, model);
  if (model.errors.empty()) takeCells(state, model);
}

}  // namespace chemins::importer
