// chemins-verifier [-t TAILLE | --taille TAILLE] [-l LARGEUR | --largeur LARGEUR] [DOSSIER]
// Says where matrice.txt and texte.txt go wrong for the program, and which
// answers to type at its three questions.
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "verification.h"

namespace {

constexpr std::string_view kUsage =
    "Usage : chemins-verifier [-t TAILLE | --taille TAILLE] [-l LARGEUR | --largeur LARGEUR] [DOSSIER]\n";

constexpr std::string_view kHelp =
    "Vérifie DOSSIER/matrice.txt et, s'il existe, DOSSIER/texte.txt (par défaut dans le dossier courant)\n"
    "avec les règles du programme chemins : dit où chaque problème se trouve, ce que le programme en fera,\n"
    "et quelles réponses taper à ses trois questions.\n"
    "\n"
    "  -t, --taille TAILLE     le nombre de points (par défaut, le nombre de nombres de la première ligne)\n"
    "  -l, --largeur LARGEUR   la largeur des noms, troisième réponse (par défaut, la longueur de la "
    "première\n"
    "                          ligne de texte.txt, sans la fin de ligne, moins un)\n"
    "  -h, --aide, --help      affiche cette aide\n"
    "      --version           affiche la version\n"
    "\n"
    "État de sortie : 0 si tout convient, 1 si un problème a été trouvé, 2 si la vérification n'a pas pu\n"
    "se faire.\n";

constexpr std::string_view kVersion = "chemins-verifier (chemins) 1.0\n";

struct Options {
  chemins::companion::VerifierRequest request;
  bool folderGiven = false;
  bool help = false;
  bool version = false;
  std::string error;
};

std::optional<std::int32_t> integer(std::string_view text) {
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// "-t 4", "-t4", "--taille 4" and "--taille=4"; false when `argument` is not
// this option. The value may be the next argument, which is then consumed.
bool takeValued(std::string_view argument, std::string_view brief, std::string_view full, int& index,
                int argc, char** argv, std::optional<std::string_view>& value) {
  std::string_view rest;
  if (argument == brief || argument == full) {
    value = index + 1 < argc ? std::optional<std::string_view>(argv[++index]) : std::nullopt;
    return true;
  }
  if (argument.starts_with(brief) && !argument.starts_with("--")) {
    rest = argument.substr(brief.size());
  } else if (argument.starts_with(std::string(full) + "=")) {
    rest = argument.substr(full.size() + 1);
  } else {
    return false;
  }
  value = rest;
  return true;
}

void setNumber(Options& options, std::optional<std::string_view> value, bool isSize) {
  const std::string name = isSize ? "taille" : "largeur";
  const std::optional<std::int32_t> number = value ? integer(*value) : std::nullopt;
  if (!value) {
    options.error = "il manque la valeur de --" + name;
  } else if (!number || (isSize && *number < 1)) {
    options.error = name + " invalide : « " + std::string(*value) + " »" +
                    (isSize ? " (un entier d'au moins 1)" : " (un entier)");
  } else {
    (isSize ? options.request.size : options.request.width) = *number;
  }
}

void takeFolder(Options& options, std::string_view argument) {
  if (options.folderGiven) {
    options.error = "un seul dossier à la fois : « " + std::string(argument) + " » en trop";
  }
  options.request.folder = argument;
  options.folderGiven = true;
}

void takeArgument(Options& options, int& index, int argc, char** argv, bool& optionsEnded) {
  const std::string_view argument = argv[index];
  std::optional<std::string_view> value;
  if (optionsEnded || argument == "-" || !argument.starts_with("-")) {
    takeFolder(options, argument);
  } else if (argument == "--") {
    optionsEnded = true;
  } else if (argument == "-h" || argument == "--aide" || argument == "--help") {
    options.help = true;
  } else if (argument == "--version") {
    options.version = true;
  } else if (takeValued(argument, "-t", "--taille", index, argc, argv, value)) {
    setNumber(options, value, true);
  } else if (takeValued(argument, "-l", "--largeur", index, argc, argv, value)) {
    setNumber(options, value, false);
  } else {
    options.error = "option inconnue : " + std::string(argument);
  }
}

Options parseOptions(int argc, char** argv) {
  Options options;
  bool optionsEnded = false;
  for (int index = 1; index < argc && options.error.empty(); ++index) {
    takeArgument(options, index, argc, argv, optionsEnded);
  }
  return options;
}

void put(std::FILE* stream, std::string_view text) { std::fwrite(text.data(), 1, text.size(), stream); }

}  // namespace

int main(int argc, char** argv) {
  const Options options = parseOptions(argc, argv);
  if (!options.error.empty()) {
    put(stderr, "chemins-verifier: " + options.error + "\n");
    put(stderr, kUsage);
    put(stderr, "Essayez « chemins-verifier --aide ».\n");
    return 2;
  }
  if (options.help || options.version) {
    put(stdout, options.help ? std::string(kUsage) + std::string(kHelp) : std::string(kVersion));
    return 0;
  }
  const chemins::companion::VerifierResult result = chemins::companion::verify(options.request);
  put(stdout, result.out);
  put(stderr, result.err);
  return result.status;
}
