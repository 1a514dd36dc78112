// chemins-dessiner: the search of chemins on the two files of a folder, drawn
// as an SVG picture, or as an HTML page that steps through the layers. The
// files are read, checked and searched by the program's own library; the
// points are placed by Graphviz.
//
// Exit status: 0 once the drawing is written (its path is printed, unless it
// went to standard output), 1 when the matrix is unusable (the verifier's
// verdict on standard error, no file written) or the drawing cannot be made
// or written, 2 on a usage error or when there is nothing to read.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dessiner_options.h"
#include "drawing.h"
#include "drawing_output.h"
#include "edge_report.h"
#include "graphviz_svg.h"
#include "html_page.h"
#include "layered_search.h"
#include "memory_shortage.h"
#include "names_file.h"
#include "output.h"
#include "program_files.h"
#include "run_state.h"
#include "utf8.h"
#include "verification.h"

namespace chemins::dessiner {

namespace {

// A shortage of memory, at any point and on any thread, ends the drawing
// with this message, once, and status 1, no file written. With so little
// memory that the C++ library could not set aside its emergency room for
// exceptions, throwing bad_alloc fails in turn and ends in std::terminate; a
// bad_alloc that escapes a thread ends there too. Any other exception left
// uncaught aborts as usual.
constexpr ShortageReply kShortReply{2, "chemins-dessiner : pas assez de mémoire pour faire le dessin\n", 1};

// Its words on a lost output name it, as every console tool's do.
constexpr std::string_view kName = "chemins-dessiner";

std::int32_t defaultWidth(const std::string& folder) {
  return file_checks::widthOfFile(file_checks::pathIn(folder, "texte.txt"));
}

// The names of every point, or none when points go by number or texte.txt
// is missing.
std::vector<std::string> pointNames(RunState& state, const Options& options, const std::string& folder) {
  std::vector<std::string> names;
  if (options.byNumber ||
      !file_checks::openNames(state, folder, options.width ? *options.width : defaultWidth(folder))) {
    return names;
  }
  for (std::int32_t point = 0; point < state.size; ++point) {
    names.push_back(file_checks::nameOf(state, point));
  }
  return names;
}

// The search recorded for the drawing and, for the page, printed as the
// program prints it (the edges by name or by number), one line a layer. A
// layer may select millions of edges: only what the drawing needs is kept
// (see planDrawing), and the first kPrintedEdges of each layer are printed,
// with the count of every layer beside.
constexpr std::int64_t kPrintedEdges = 100;

struct Searched {
  SearchRecord record;
  std::int64_t edgeCount = 0;
  std::vector<std::int64_t> layerCounts;  // edges of layer k at k - 1
  std::vector<std::string> printed;
};

struct Both {
  Searched& searched;
  SearchSink printer;
  std::vector<char> seenAsSource;
  std::vector<char> seenAsDestination;
  void edge(std::int32_t source, std::int32_t destination, std::int64_t layer) {
    std::vector<std::int64_t>& counts = searched.layerCounts;
    counts.resize(std::max(counts.size(), static_cast<std::size_t>(layer)));
    const std::int64_t inLayer = ++counts[static_cast<std::size_t>(layer - 1)];
    ++searched.edgeCount;
    const bool marks = !seenAsSource[static_cast<std::size_t>(source)] ||
                       !seenAsDestination[static_cast<std::size_t>(destination)];
    seenAsSource[static_cast<std::size_t>(source)] = 1;
    seenAsDestination[static_cast<std::size_t>(destination)] = 1;
    if (marks || inLayer <= static_cast<std::int64_t>(kSelectedEdgeLimit)) {
      searched.record.edges.push_back({layer, source, destination});
    }
    if (inLayer <= kPrintedEdges) {
      printer.edge(printer.context, source, destination, layer);
    }
  }
  bool layerEnded(std::int64_t layer) { return printer.layerEnded(printer.context, layer); }
  void searchEnded(const SearchEnd& end) { printer.searchEnded(printer.context, end); }
};

// The printed text cut into its layers' lines, each of a layer with more
// edges than were printed saying how many it has, and the end message.
void keepPrinted(Searched& searched, const std::string& text) {
  std::size_t at = 0;
  for (std::size_t lineFeed = 0; (lineFeed = text.find('\n', at)) != std::string::npos; at = lineFeed + 1) {
    searched.printed.push_back(text.substr(at, lineFeed - at));
    const std::size_t layer = searched.printed.size() - 1;
    const std::int64_t count = layer < searched.layerCounts.size() ? searched.layerCounts[layer] : 0;
    if (count > kPrintedEdges) {
      searched.printed.back() += "\u2026 (" + std::to_string(count) + " arêtes en tout)";
    }
  }
  searched.record.endMessage = text.substr(at);
}

// The drawing's own printer, over an Output of its own that keeps the text;
// it formats the edge texts in place in that Output's buffer, had with it or
// not at all when memory is short. A text the capture lost is a shortage of
// memory too, never a drawing of part of the search.
Searched search(RunState& state, bool named) {
  std::string text;
  Output out;
  out.captured = &text;
  if (out.capacity == 0) {
    throw std::bad_alloc();
  }
  Printer printer = printerOf(out, named ? EdgeForm::Named : EdgeForm::Numbered, namesOf(state), state.size);
  Searched searched;
  const auto points = static_cast<std::size_t>(state.size);
  Both both{searched, printerSink(printer), std::vector<char>(points, 0), std::vector<char>(points, 0)};
  searched.record.end = searchLayers(state.storage, searchOptions(state), sinkOf(both));
  flushOutput(out);
  if (out.failed) {
    throw std::bad_alloc();
  }
  keepPrinted(searched, text);
  return searched;
}

void complain(const std::string& problem) {
  std::fprintf(stderr, "chemins-dessiner : %s\n", problem.c_str());
}

// The lines of the verifier's report on one file (those that begin with
// `file`): the places first, its verdict last.
std::vector<std::string> reportLines(const std::string& report, std::string_view file) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < report.size();) {
    const std::size_t end = std::min(report.find('\n', at), report.size());
    if (std::string_view(report).substr(at, end - at).starts_with(file)) {
      lines.push_back(report.substr(at, end - at));
    }
    at = end + 1;
  }
  return lines;
}

// The command that says where the files go wrong.
std::string verifierCommand(const std::string& folder) {
  return "« chemins-verifier" + (folder.empty() ? std::string() : " " + utf8::displayed(folder)) + " »";
}

// The verdict on the matrix, and what to run to see why.
void refuseMatrix(const std::string& verdict, const std::string& folder) {
  complain(verdict + " : rien à dessiner ; " + verifierCommand(folder) + " dit où et pourquoi");
}

// Names the program will print shifted are drawn as it prints them: the
// first thing wrong with them is said, then the verdict.
void warnOfNames(const std::vector<std::string>& names, const std::string& folder) {
  if (names.size() > 1) {
    complain("attention : " + names.front());
  }
  complain("attention : " + names.back() + " : les noms sont dessinés comme le programme les affichera ; " +
           verifierCommand(folder) + " dit tout");
}

// The verifier's own report on the folder decides whether there is anything
// to draw, and what to say of the names.
// A usable matrix is left in `state`, read and checked once for the report
// and the drawing alike.
std::optional<int> refusal(const Options& options, const std::string& folder, RunState& state) {
  const file_checks::VerifierResult check =
      file_checks::verify({folder, options.size, options.width, &state});
  if (check.status == 2) {
    // The verifier's reason, under this tool's name.
    std::fputs(("chemins-dessiner : " + check.err.substr(check.err.find(" : ") + 3)).c_str(), stderr);
    return 2;
  }
  const std::vector<std::string> matrix = reportLines(check.out, "matrice.txt");
  if (matrix.empty() || !matrix.back().starts_with("matrice.txt : utilisable")) {
    refuseMatrix(matrix.empty() ? "matrice.txt : non utilisable" : matrix.back(), folder);
    return 1;
  }
  const std::vector<std::string> names = reportLines(check.out, "texte.txt");
  if (!options.byNumber && !names.empty() && !names.back().ends_with("convient") &&
      !names.back().starts_with("texte.txt : absent")) {
    warnOfNames(names, folder);
  }
  return std::nullopt;
}

std::optional<std::string> picture(const Options& options, RunState& state, const std::string& folder,
                                   std::string& cannotStart) {
  const std::vector<std::string> names = pointNames(state, options, folder);
  const Searched searched = search(state, !names.empty());
  const Drawing drawing = planDrawing(state, names, searched.record, searched.edgeCount);
  const std::optional<std::string> svg = renderSvg(drawing, cannotStart);
  if (!svg || !options.html) {
    return svg;
  }
  return htmlPage(drawing, searched.record, searched.printed, *svg);
}

int draw(const Options& options) {
  const std::string folder = options.folder.value_or("");
  // Without -t, the size comes from the verifier's own reading of the first
  // line, which says why when that reading fails (status 2), as it would.
  RunState state;
  if (const std::optional<int> status = refusal(options, folder, state)) {
    return *status;
  }
  std::string cannotStart;
  const std::optional<std::string> bytes = picture(options, state, folder, cannotStart);
  // Graphviz, once started, fails only for want of memory (its plugins
  // opened, its layout).
  if (!bytes) {
    if (cannotStart.empty()) {
      sayShortOfMemoryOnce(kShortReply);
    } else {
      complain(cannotStart);
    }
    return 1;
  }
  const std::string path = options.output.value_or(options.html ? "chemins.html" : "chemins.svg");
  const std::string problem = writeDrawing(path, *bytes);
  if (!problem.empty()) {
    complain(problem);
    return 1;
  }
  // A lost path is a lost answer, as for every tool: status 2.
  // A drawing put on standard output is the whole answer.
  const bool onOutput = path == "-" || ownDescriptorFor(path) == STDOUT_FILENO;
  return onOutput ? 0 : command_line::printReply({0, path + "\n", ""}, kName);
}

int run(const std::vector<std::string>& arguments) {
  const DessinerCommand command = readDessinerLine(arguments);
  return command.settled ? command_line::printReply(*command.settled, kName) : draw(command.options);
}

}  // namespace

}  // namespace chemins::dessiner

// A file-size limit makes a write fail with EFBIG instead of killing the tool
// half-way.
int main(int argc, char** argv) {
  std::set_terminate(chemins::terminateOnShortage<chemins::dessiner::kShortReply>);
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    return chemins::dessiner::run(chemins::command_line::argumentsOf(argc, argv));
  } catch (const std::bad_alloc&) {
    chemins::sayShortOfMemoryOnce(chemins::dessiner::kShortReply);
    return 1;
  }
}
