/*
 * Carries one run of the importer from the command line to an exit status. parseOptions gathers
 * the arguments into an ImportOptions; run answers a usage error, the help or the version itself,
 * and hands anything else to import. There the input becomes an ImportModel, its points are put in
 * order, and two files are written from the result. Problems travel as data, in options.error and
 * model.errors, and no file is written until model.errors has been found empty.
 */
#include "import_run.h"

#include <cstdio>
#include <string_view>
#include <vector>

#include "file_placement.h"
#include "import_writer.h"
#include "version.h"

namespace chemins::importer {

namespace {

constexpr std::string_view kUsage =
    "Usage : chemins-importer [options] FICHIER [DOSSIER]\n"
    "        chemins-importer [options] --depuis DOSSIER [DESTINATION]\n";

constexpr std::string_view kHelp =
    "Écrit DOSSIER/matrice.txt et DOSSIER/texte.txt (par défaut dans le dossier courant) pour le\n"
    "programme chemins, à partir d'une liste d'arêtes (deux noms par ligne, séparés par ; , une\n"
    "tabulation ou des blancs, et une valeur facultative), d'un fichier Graphviz ou d'un fichier GraphML,\n"
    "et dit quelles réponses taper à ses trois questions.\n"
    "\n"
    "  --format FORMAT     liste, dot ou graphml (par défaut, selon l'extension du fichier)\n"
    "  --depart NOM        le point qui devient le point 1, d'où part la recherche\n"
    "  --arrivee NOM       le point qui devient le dernier, celui que la recherche cherche\n"
    "  --force             remplace matrice.txt et texte.txt s'ils existent déjà\n"
    "  --depuis DOSSIER    reprend matrice.txt et texte.txt de DOSSIER, un nom par ligne, et les\n"
    "                      réécrit (dans DOSSIER lui-même avec --force) avec des noms complétés en octets\n"
    "  -h, --aide, --help  affiche cette aide\n"
    "      --version       affiche la version\n"
    "\n"
    "État de sortie : 0 fichiers écrits, 1 problème dans l'entrée ou écriture impossible (rien n'a\n"
    "été changé), 2 erreur d'usage.\n";

// Applies to errors and to notes separately: with 23 of them, 20 are printed and a last line
// counts the 3 left.
constexpr std::size_t kShownNotes = 20;

// "--depart NOM" and "--depart=NOM"; false when `argument` is not `option`.
bool takeValued(std::string_view argument, std::string_view option, int& index, int argc, char** argv,
                std::optional<std::string>& value, std::string& error) {
  if (argument == option) {
    if (index + 1 >= argc) {
      error = "il manque la valeur de " + std::string(option);
    } else {
      // Moves the index of parseOptions's loop too, so the value is not read again as an argument.
      // It is taken as it comes, even when it starts with a dash.
      value = argv[++index];
    }
    return true;
  }
  // The = is part of what is compared, so a longer option that merely starts the same does not
  // match. `--depart=` gives a value that is present and empty.
  if (argument.starts_with(std::string(option) + "=")) {
    value = std::string(argument.substr(option.size() + 1));
    return true;
  }
  return false;
}

// True means the argument was recognised, not that it was good: a missing or bad value leaves its
// message in options.error. False is kept for an unknown option, which parseOptions reports.
bool takeOption(ImportOptions& options, std::string_view argument, int& index, int argc, char** argv) {
  std::optional<std::string> format;
  if (argument == "-h" || argument == "--aide" || argument == "--help") {
    options.help = true;
  } else if (argument == "--version") {
    options.version = true;
  } else if (argument == "--force") {
    options.force = true;
  } else if (takeValued(argument, "--format", index, argc, argv, format, options.error)) {
    options.format = format ? formatNamed(*format) : std::nullopt;
    if (format && !options.format) options.error = "format inconnu : " + *format + " (liste, dot ou graphml)";
  } else if (!takeValued(argument, "--depart", index, argc, argv, options.first, options.error) &&
             !takeValued(argument, "--arrivee", index, argc, argv, options.last, options.error) &&
             !takeValued(argument, "--depuis", index, argc, argv, options.from, options.error)) {
    return false;
  }
  return true;
}

void placePositional(ImportOptions& options, const std::vector<std::string>& positional) {
  // With --depuis no FICHIER is expected, so the first positional is already the destination.
  // `a.csv out` gives input a.csv and folder out; `--depuis d out` gives folder out alone.
  const std::size_t needed = options.from ? 0 : 1;
  if (positional.size() < needed) {
    options.error = "il manque le FICHIER à importer";
  } else if (positional.size() > needed + 1) {
    options.error = "« " + positional[needed + 1] + " » en trop";
  } else {
    if (needed == 1) options.input = positional[0];
    if (positional.size() > needed) options.folder = positional[needed];
  }
}

void put(std::FILE* stream, std::string_view text) { std::fwrite(text.data(), 1, text.size(), stream); }

std::string where(const std::string& source, std::uint32_t line) {
  return line == 0 ? source + ": " : source + ":" + std::to_string(line) + ": ";
}

// At most kShownNotes of them, then how many more.
void showNotes(std::FILE* stream, std::string_view prefix, const std::string& source,
               const std::vector<Note>& notes) {
  for (std::size_t k = 0; k < notes.size() && k < kShownNotes; ++k) {
    put(stream, std::string(prefix) + where(source, notes[k].line) + notes[k].text + "\n");
  }
  if (notes.size() > kShownNotes) {
    put(stream,
        std::string(prefix) + source + ": et " + std::to_string(notes.size() - kShownNotes) + " de plus\n");
  }
}

std::string summary(const std::string& source, const ImportModel& model) {
  std::string line = source + " : " + std::to_string(model.names.size()) + " points, " +
                     std::to_string(model.edges.size()) + " arêtes";
  if (model.duplicates != 0 || model.loops != 0) {
    line += " (ignorées : " + std::to_string(model.duplicates) + " en double, " +
            std::to_string(model.loops) + (model.loops > 1 ? " boucles)" : " boucle)");
  }
  return line + "\n";
}

// The model read from the input the options name; false (the reason said)
// when the input cannot be read at all.
bool readInput(const ImportOptions& options, ImportModel& model, std::string& source) {
  if (options.from) {
    source = *options.from;
    readFolder(*options.from, model);
    return true;
  }
  source = options.input;
  std::string why;
  const std::optional<std::string> text = readWhole(options.input, why);
  if (!text) {
    put(stderr, "chemins-importer: " + options.input + " : " + why + "\n");
    return false;
  }
  readNetwork(*text, options.format.value_or(formatOf(options.input)), model);
  if (model.names.empty() && model.errors.empty())
    model.errors.push_back({0, "aucun point : rien à importer"});
  return true;
}

// The name that `order` makes point `point` (0-based).
const std::string& nameAt(const ImportModel& model, const std::vector<std::uint32_t>& order,
                          std::uint32_t point) {
  // order[i] is the new place of name i, so this searches for the inverse: with order {2, 0, 1},
  // point 0 is name 1. The search has no bound, and `point` must occur in `order`.
  std::uint32_t found = 0;
  while (order[found] != point) ++found;
  return model.names[found];
}

std::string writtenLine(const std::string& folder, const ImportModel& model,
                        const std::vector<std::uint32_t>& order, const Network& network) {
  const std::string place = folder.empty() ? std::string() : folder + "/";
  std::string line = "écrits : " + place + "matrice.txt (" + std::to_string(network.size) + " lignes), " +
                     place + "texte.txt (noms de " + std::to_string(longestName(model)) +
                     " octets au plus)\n";
  if (!lastReachable(network)) {
    line += "attention : aucun chemin ne mène de " + quoted(nameAt(model, order, 0)) + " à " +
            quoted(nameAt(model, order, network.size - 1)) + " : le programme dira « Point " +
            std::to_string(network.size) + " inaccessible depuis le point 1 »\n";
  }
  return line;
}

int import(const ImportOptions& options) {
  ImportModel model;
  std::string source;
  if (!readInput(options, model, source)) return 1;
  // Runs before the errors are looked at, so pointOrder also receives models that have errors or
  // no points at all.
  const std::vector<std::uint32_t> order = pointOrder(model, options.first, options.last);
  if (!model.errors.empty()) {
    showNotes(stderr, "chemins-importer: ", source, model.errors);
    put(stderr, "chemins-importer: rien n'a été écrit\n");
    return 1;
  }
  const Network network = networkOf(model, order);
  // The folder given wins, then the --depuis one. An empty one becomes `.` for placeFiles but
  // stays empty for writtenLine, which then shows bare file names.
  const std::string folder = !options.folder.empty() ? options.folder : options.from.value_or("");
  // The two lambdas hold references to network, model and order, and so are good only while this
  // function runs. An empty text back is taken as success.
  const std::string problem =
      placeFiles(folder.empty() ? "." : folder,
                 {{"matrice.txt", [&](std::FILE* file) { return writeMatrix(file, network); }},
                  {"texte.txt", [&](std::FILE* file) { return writeNames(file, model, order); }}},
                 options.force);
  if (!problem.empty()) {
    put(stderr, "chemins-importer: " + problem + " ; rien n'a été changé\n");
    return 1;
  }
  put(stdout, summary(source, model));
  showNotes(stdout, "", source, model.notes);
  put(stdout, writtenLine(folder, model, order, network));
  // For 12 points whose longest name takes 9 bytes this prints 12, 1, 8.
  put(stdout,
      "réponses : " + std::to_string(network.size) + ", 1, " + std::to_string(longestName(model) - 1) + "\n");
  // Output is buffered, so a full disk may show only at the flush; ferror catches a write that
  // failed earlier.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    put(stderr, "chemins-importer: écriture impossible sur la sortie standard (les fichiers sont écrits)\n");
    return 1;
  }
  return 0;
}

}  // namespace

ImportOptions parseOptions(int argc, char** argv) {
  ImportOptions options;
  std::vector<std::string> positional;
  bool optionsEnded = false;
  // Stops at the first error, so a later one cannot replace its message. takeOption may move
  // `index` past a value.
  for (int index = 1; index < argc && options.error.empty(); ++index) {
    const std::string_view argument = argv[index];
    // A lone dash is a name, not an option, and after `--` so is everything, which lets a file
    // name start with a dash.
    if (optionsEnded || argument == "-" || !argument.starts_with("-")) {
      positional.emplace_back(argument);
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (!takeOption(options, argument, index, argc, argv)) {
      options.error = "option inconnue : " + std::string(argument);
    }
  }
  // Help and version need no FICHIER, so the positionals are not checked for them.
  if (options.error.empty() && !options.help && !options.version) placePositional(options, positional);
  return options;
}

int run(int argc, char** argv) {
  const ImportOptions options = parseOptions(argc, argv);
  // Errors come before help: `--help --inconnu` ends with status 2 and the usage.
  if (!options.error.empty()) {
    put(stderr, "chemins-importer: " + options.error + "\n");
    put(stderr, kUsage);
    put(stderr, "Essayez « chemins-importer --aide ».\n");
    return 2;
  }
  if (options.help || options.version) {
    put(stdout, options.help ? std::string(kUsage) + "\n" + std::string(kHelp)
                             : "chemins-importer (chemins) " + std::string(kProjectVersion) + "\n");
    return 0;
  }
  return import(options);
}

}  // namespace chemins::importer
