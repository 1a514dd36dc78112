// chemins-dessiner: the search of chemins on the two files of a folder, drawn
// as an SVG picture. The files are read, checked and searched by the
// program's own library; the drawing is laid out by Graphviz.
//
// Exit status: 0 once the drawing is written (its path is printed), 1 when the
// matrix is unusable (the verdict is printed, no file is written) or the
// drawing cannot be made or written, 2 on a usage error.
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "companion.h"
#include "drawing.h"
#include "graphviz_svg.h"
#include "layered_search.h"
#include "run_state.h"

namespace chemins::dessiner {

namespace {

constexpr std::string_view kUsage =
    "Usage : chemins-dessiner [-t TAILLE] [-l LARGEUR] [--sans-noms] [-o FICHIER] [DOSSIER]\n"
    "Dessine en SVG la recherche de chemins sur DOSSIER/matrice.txt et DOSSIER/texte.txt\n"
    "(DOSSIER : le dossier courant par defaut).\n"
    "  -t TAILLE           taille de la matrice (par defaut : le nombre d'entiers de la\n"
    "                      premiere ligne de matrice.txt)\n"
    "  -l LARGEUR          largeur des noms (par defaut : la longueur de la premiere ligne\n"
    "                      de texte.txt, moins un)\n"
    "  --sans-noms         les points sont designes par leur numero\n"
    "  -o FICHIER          le dessin ecrit (par defaut : DOSSIER/chemins.svg)\n"
    "  -h, --aide, --help  cette aide\n"
    "Sortie : 0 dessin ecrit (son chemin est affiche), 1 matrice non utilisable ou dessin\n"
    "impossible, 2 erreur d'usage.\n";

struct Options {
  std::optional<std::int32_t> size;
  std::optional<std::int32_t> width;
  bool byNumber = false;
  std::optional<std::string> output;
  std::optional<std::string> folder;
  bool help = false;
};

std::optional<std::int32_t> wholeNumber(std::string_view text) {
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// Takes the value of option `name` from argument `at`; false on a usage error.
bool takeValue(const std::vector<std::string>& arguments, std::size_t& at, Options& options) {
  const std::string& name = arguments[at];
  if (++at >= arguments.size()) {
    std::fprintf(stderr, "chemins-dessiner : %s attend une valeur\n", name.c_str());
    return false;
  }
  const std::string& value = arguments[at];
  if (name == "-o") {
    options.output = value;
    return true;
  }
  const std::optional<std::int32_t> number = wholeNumber(value);
  if (!number) {
    std::fprintf(stderr, "chemins-dessiner : %s attend un entier, pas \"%s\"\n", name.c_str(), value.c_str());
    return false;
  }
  (name == "-t" ? options.size : options.width) = number;
  return true;
}

// One argument at `at` (and the value after it, for an option that takes one).
bool takeArgument(const std::vector<std::string>& arguments, std::size_t& at, Options& options) {
  const std::string& argument = arguments[at];
  if (argument == "-h" || argument == "--aide" || argument == "--help") {
    options.help = true;
  } else if (argument == "--sans-noms") {
    options.byNumber = true;
  } else if (argument == "-t" || argument == "-l" || argument == "-o") {
    return takeValue(arguments, at, options);
  } else if (argument.size() > 1 && argument[0] == '-') {
    std::fprintf(stderr, "chemins-dessiner : option inconnue %s\n", argument.c_str());
    return false;
  } else if (options.folder) {
    std::fprintf(stderr, "chemins-dessiner : un seul DOSSIER, pas aussi %s\n", argument.c_str());
    return false;
  } else {
    options.folder = argument;
  }
  return true;
}

std::optional<Options> parseArguments(const std::vector<std::string>& arguments) {
  Options options;
  for (std::size_t at = 0; at < arguments.size(); ++at) {
    if (!takeArgument(arguments, at, options)) {
      std::fputs("chemins-dessiner : voir chemins-dessiner --aide\n", stderr);
      return std::nullopt;
    }
  }
  return options;
}

std::int32_t defaultSize(const std::string& folder) {
  return companion::sizeFromLayout(companion::firstLineOf(folder + "/matrice.txt").value_or(""));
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
    std::printf("%s\n", companion::matrixVerdictLine(folder, size).c_str());
    return 1;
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
  std::printf("%s\n", path.c_str());
  return 0;
}

int run(const std::vector<std::string>& arguments) {
  const std::optional<Options> options = parseArguments(arguments);
  if (!options) {
    return 2;
  }
  if (options->help) {
    std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
    return 0;
  }
  return draw(*options);
}

}  // namespace

}  // namespace chemins::dessiner

int main(int argc, char** argv) {
  return chemins::dessiner::run(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
}
