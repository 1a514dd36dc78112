#include "program_arguments.h"

#include <string_view>

#include "version.h"

namespace chemins {

namespace {

constexpr std::string_view kUsage =
    "Usage : chemins [--aide | --help | --version]\n"
    "\n"
    "Lit la matrice d'adjacence d'un graphe non orienté dans matrice.txt, au\n"
    "dossier courant, la vérifie, puis explore le graphe depuis le point 1, une\n"
    "couche à la fois, en comptant les marches, jusqu'au dernier point. Chaque\n"
    "couche imprime une ligne : les arêtes choisies, par numéro ou par les noms\n"
    "de texte.txt.\n"
    "\n"
    "Trois questions au clavier : la taille de la matrice ; 1 pour les noms de\n"
    "texte.txt, 0 pour les numéros ; la largeur des noms (posée après un 1).\n"
    "\n"
    "  -h, --aide, --help  affiche cette aide et termine\n"
    "      --version       affiche la version et termine\n"
    "\n"
    "Le manuel : man chemins. Pour trouver les réponses à taper : chemins-verifier.\n";

constexpr std::string_view kOutputLost = "Ecriture impossible sur la sortie standard\n";

Request requestOf(std::string_view argument) {
  if (argument == "--aide" || argument == "--help" || argument == "-h") {
    return Request::Help;
  }
  if (argument == "--version") {
    return Request::Version;
  }
  return Request::Misuse;
}

void writeAll(std::FILE* file, std::string_view text) { std::fwrite(text.data(), 1, text.size(), file); }

// A written answer counts only once it has reached its file.
bool delivered(std::FILE* file) { return std::fflush(file) == 0 && std::ferror(file) == 0; }

int reportMisuse(std::string_view wrong, std::FILE* errors) {
  const bool option = wrong.size() > 1 && wrong.front() == '-';
  writeAll(errors, option ? "chemins : option inconnue « " : "chemins : argument en trop « ");
  writeAll(errors, wrong);
  writeAll(errors, option ? " »\n" : " », le programme n'en prend aucun\n");
  writeAll(errors, "Pour l'aide : chemins --aide\n");
  std::fflush(errors);
  return 2;
}

}  // namespace

ProgramArguments readArguments(int argc, const char* const* argv) {
  ProgramArguments arguments;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    const Request request = requestOf(argument);
    if (request == Request::Misuse) {
      return {Request::Misuse, argument};
    }
    if (arguments.request == Request::Dialogue) {
      arguments.request = request;
    }
  }
  return arguments;
}

int answerArguments(const ProgramArguments& arguments, std::FILE* out, std::FILE* errors) {
  if (arguments.request == Request::Misuse) {
    return reportMisuse(arguments.wrong, errors);
  }
  if (arguments.request == Request::Help) {
    writeAll(out, kUsage);
  } else if (arguments.request == Request::Version) {
    writeAll(out, "chemins (chemins) ");
    writeAll(out, kProjectVersion);
    writeAll(out, "\n");
  }
  if (delivered(out)) {
    return 0;
  }
  writeAll(errors, kOutputLost);
  std::fflush(errors);
  return 1;
}

}  // namespace chemins
