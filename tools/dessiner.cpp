// chemins-dessiner: the search of chemins on the two files of a folder, drawn
// as an SVG picture. The files are read, checked and searched by the
// program's own library; the drawing is laid out by Graphviz.
//
// Exit status: 0 once the drawing is written (its path is printed), 1 when the
// matrix is unusable (the verdict is printed, no file is written) or the
// drawing cannot be made or written, 2 on a usage error.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "companion.h"
#include "dessiner_options.h"
#include "drawing.h"
#include "graphviz_svg.h"
#include "layered_search.h"
#include "run_state.h"

namespace chemins::dessiner {

namespace {

// Its words on a lost output name it, as every console tool's do.
constexpr std::string_view kName = "chemins-dessiner";

std::int32_t defaultSize(const std::string& folder) {
  return companion::countFirstLine(folder + "/matrice.txt").numbers;
}

// firstLineOf drops the line end that widthFromRecords looks for: a line feed
// put back gives the record's length whichever line end the file has.
std::int32_t defaultWidth(const std::string& folder) {
  const std::optional<std::string> line = companion::firstLineOf(folder + "/texte.txt");
  return line ? companion::widthFromRecords(*line + "\n") : -1;
}

// The names of every point, or none when points go by number or texte.txt
// is missing.
std::vector<std::string> pointNames(RunState& state, const Options& options, const std::string& folder) {
  std::vector<std::string> names;
  if (options.byNumber ||
      !companion::openNames(state, folder, options.width ? *options.width : defaultWidth(folder))) {
    return names;
  }
  for (std::int32_t point = 0; point < state.size; ++point) {
    names.push_back(companion::nameOf(state, point));
  }
  return names;
}

bool writeFile(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    std::remove(path.c_str());
  }
  return written && closed;
}

int draw(const Options& options) {
  const std::string folder = options.folder.value_or(".");
  // The files are read for a default only when no option gives the value.
  const std::int32_t size = options.size ? *options.size : defaultSize(folder);
  RunState state;
  if (companion::loadMatrix(state, folder, size) != companion::MatrixVerdict::Usable) {
    return command_line::printReply({1, companion::matrixVerdictLine(folder, size) + "\n", ""}, kName);
  }
  const std::vector<std::string> names = pointNames(state, options, folder);
  const std::optional<std::string> svg =
      renderSvg(planDrawing(state, names, companion::recordSearch(state, true)));
  const std::string path = options.output.value_or(folder + "/chemins.svg");
  if (!svg) {
    std::fputs("chemins-dessiner : Graphviz n'a pas pu faire le dessin\n", stderr);
    return 1;
  }
  if (!writeFile(path, *svg)) {
    std::fprintf(stderr, "chemins-dessiner : impossible d'ecrire %s\n", path.c_str());
    return 1;
  }
  return command_line::printReply({0, path + "\n", ""}, kName);
}

int run(const std::vector<std::string>& arguments) {
  const DessinerCommand command = readDessinerLine(arguments);
  return command.settled ? command_line::printReply(*command.settled, kName) : draw(command.options);
}

}  // namespace

}  // namespace chemins::dessiner

int main(int argc, char** argv) {
  return chemins::dessiner::run(chemins::command_line::argumentsOf(argc, argv));
}
