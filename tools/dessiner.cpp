// chemins-dessiner: the search of chemins on the two files of a folder, drawn
// as an SVG picture, or as an HTML page that steps through the layers. The
// files are read, checked and searched by the program's own library; the
// drawing is laid out by Graphviz.
//
// Exit status: 0 once the drawing is written (its path is printed, unless it
// went to standard output), 1 when the matrix is unusable (the verifier's
// verdict on standard error, no file written) or the drawing cannot be made
// or written, 2 on a usage error or when there is nothing to read.
#include <charconv>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "companion.h"
#include "drawing.h"
#include "drawing_output.h"
#include "graphviz_svg.h"
#include "html_page.h"
#include "layered_search.h"
#include "run_state.h"
#include "verification.h"

namespace chemins::dessiner {

namespace {

constexpr std::string_view kUsage =
    "Usage : chemins-dessiner [-t TAILLE] [-l LARGEUR] [--sans-noms] [--html] [-o FICHIER] [DOSSIER]\n"
    "Dessine en SVG la recherche de chemins sur DOSSIER/matrice.txt et DOSSIER/texte.txt\n"
    "(DOSSIER : le dossier courant par défaut).\n"
    "  -t TAILLE           taille de la matrice (par défaut : le nombre d'entiers de la\n"
    "                      première ligne de matrice.txt)\n"
    "  -l LARGEUR          largeur des noms (par défaut : la longueur de la première\n"
    "                      ligne de texte.txt, moins un)\n"
    "  --sans-noms         les points sont désignés par leur numéro\n"
    "  --html              une page HTML qui montre la recherche couche par couche\n"
    "  -o FICHIER          le fichier écrit, « - » pour la sortie standard (par défaut :\n"
    "                      chemins.svg, ou chemins.html, dans le dossier courant)\n"
    "  -h, --aide, --help  cette aide\n"
    "État de sortie : 0 dessin écrit (son chemin est affiché), 1 matrice non utilisable\n"
    "ou dessin impossible, 2 erreur d'usage ou rien à lire.\n";

constexpr std::string_view kMemory = "chemins-dessiner: pas assez de mémoire pour faire le dessin\n";

struct Options {
  std::optional<std::int32_t> size;
  std::optional<std::int32_t> width;
  bool byNumber = false;
  bool html = false;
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
    std::fprintf(stderr, "chemins-dessiner: %s attend une valeur\n", name.c_str());
    return false;
  }
  const std::string& value = arguments[at];
  if (name == "-o") {
    options.output = value;
    return true;
  }
  const std::optional<std::int32_t> number = wholeNumber(value);
  if (!number) {
    std::fprintf(stderr, "chemins-dessiner: %s attend un entier, pas « %s »\n", name.c_str(), value.c_str());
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
  } else if (argument == "--html") {
    options.html = true;
  } else if (argument == "-t" || argument == "-l" || argument == "-o") {
    return takeValue(arguments, at, options);
  } else if (argument.size() > 1 && argument[0] == '-') {
    std::fprintf(stderr, "chemins-dessiner: option inconnue : %s\n", argument.c_str());
    return false;
  } else if (options.folder) {
    std::fprintf(stderr, "chemins-dessiner: un seul dossier à la fois : « %s » en trop\n", argument.c_str());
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
      std::fputs("Essayez « chemins-dessiner --aide ».\n", stderr);
      return std::nullopt;
    }
  }
  return options;
}

std::int32_t defaultSize(const std::string& folder) {
  return companion::sizeFromLayout(
      companion::firstLineOf(companion::pathIn(folder, "matrice.txt")).value_or(""));
}

// firstLineOf drops the line end that widthFromRecords looks for: a line feed
// put back gives the record's length whichever line end the file has.
std::int32_t defaultWidth(const std::string& folder) {
  const std::optional<std::string> line = companion::firstLineOf(companion::pathIn(folder, "texte.txt"));
  return line ? companion::widthFromRecords(*line + "\n") : -1;
}

// The names of every point, or none when points go by number or texte.txt
// is missing.
std::vector<std::string> pointNames(RunState& state, const Options& options, const std::string& folder) {
  std::vector<std::string> names;
  if (options.byNumber ||
      !companion::loadNames(state, folder, options.width ? *options.width : defaultWidth(folder))) {
    return names;
  }
  for (std::int32_t point = 0; point < state.size; ++point) {
    names.push_back(companion::nameOf(state, point));
  }
  return names;
}

// The search prints what the program prints (the edges by name or number,
// one line a layer) and, when it cannot reach the last point, the program's
// message, which the title quotes.
SearchRecord search(RunState& state, bool named) {
  SearchRecord record;
  std::string printed;
  state.namesAnswer = named ? 1 : 0;
  state.out.captured = &printed;
  state.recorded = &record.edges;
  record.end = searchLayers(state);
  flushOutput(state.out);
  state.recorded = nullptr;
  state.out.captured = nullptr;
  for (std::size_t at = 0, lineFeed = 0; (lineFeed = printed.find('\n', at)) != std::string::npos;
       at = lineFeed + 1) {
    record.printed.push_back(printed.substr(at, lineFeed - at));
  }
  record.endMessage = printed.substr(printed.rfind('\n') + 1);
  return record;
}

void complain(const std::string& problem) { std::fprintf(stderr, "chemins-dessiner: %s\n", problem.c_str()); }

// The line of the verifier's report that begins with `subject`, or "".
std::string reportLine(const std::string& report, std::string_view subject) {
  for (std::size_t at = 0; at < report.size();) {
    const std::size_t end = std::min(report.find('\n', at), report.size());
    if (std::string_view(report).substr(at, end - at).starts_with(subject)) {
      return report.substr(at, end - at);
    }
    at = end + 1;
  }
  return {};
}

// The verifier's own report on the folder decides whether there is anything
// to draw; names the program will print shifted are drawn as it prints them,
// with the verifier's verdict on them as a warning.
std::optional<int> refusal(const Options& options, const std::string& folder, std::int32_t size) {
  const companion::VerifierResult check = companion::verify({folder, size, options.width});
  if (check.status == 2) {
    std::fputs(("chemins-dessiner: " + check.err.substr(check.err.find(' ') + 1)).c_str(), stderr);
    return 2;
  }
  const std::string matrix = reportLine(check.out, "matrice.txt : ");
  if (!matrix.starts_with("matrice.txt : utilisable")) {
    std::fprintf(stderr, "%s\n", matrix.c_str());
    return 1;
  }
  const std::string names = reportLine(check.out, "texte.txt : ");
  if (!options.byNumber && !names.empty() && !names.ends_with("convient") &&
      !names.starts_with("texte.txt : absent")) {
    std::fprintf(stderr, "%s\n", names.c_str());
  }
  return std::nullopt;
}

std::optional<std::string> picture(const Options& options, RunState& state, const std::string& folder) {
  const std::vector<std::string> names = pointNames(state, options, folder);
  const SearchRecord record = search(state, !names.empty());
  const Drawing drawing = planDrawing(state, names, record);
  const std::optional<std::string> svg = renderSvg(drawing);
  if (!svg || !options.html) {
    return svg;
  }
  return htmlPage(drawing, record, *svg);
}

int draw(const Options& options) {
  const std::string folder = options.folder.value_or("");
  // The files are read for a default only when no option gives the value.
  const std::int32_t size = options.size ? *options.size : defaultSize(folder);
  if (const std::optional<int> status = refusal(options, folder, size)) {
    return *status;
  }
  RunState state;
  if (companion::loadMatrix(state, folder, size) != companion::MatrixVerdict::Usable) {
    std::fputs(kMemory.data(), stderr);
    return 1;
  }
  const std::optional<std::string> bytes = picture(options, state, folder);
  if (!bytes) {
    complain("Graphviz n'a pas pu faire le dessin (mémoire insuffisante ?)");
    return 1;
  }
  const std::string path = options.output.value_or(options.html ? "chemins.html" : "chemins.svg");
  const std::string problem = writeDrawing(path, *bytes);
  if (!problem.empty()) {
    complain(problem);
    return 1;
  }
  if (path != "-" && (std::printf("%s\n", path.c_str()) < 0 || std::fflush(stdout) != 0)) {
    complain("écriture impossible sur la sortie standard");
    return 1;
  }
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

// A file-size limit makes a write fail with EFBIG instead of killing the tool
// half-way; the system's reasons are given in the user's language, numbers
// stay in the C locale's form.
int main(int argc, char** argv) {
  std::signal(SIGXFSZ, SIG_IGN);
  std::setlocale(LC_MESSAGES, "");
  try {
    return chemins::dessiner::run(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  } catch (const std::bad_alloc&) {
    std::fputs(chemins::dessiner::kMemory.data(), stderr);
    return 1;
  }
}
