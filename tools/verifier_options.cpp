/*
 * Turns the arguments of chemins-verifier into a VerifierCommand, using constant tables for the
 * options and the help. kProgram gathers those tables and goes to both parse and settledReply, so
 * the two work from one description. The parsed line then supplies the folder and the two numbers.
 */
#include "verifier_options.h"

namespace chemins::companion {

namespace {

// These ids tie each entry of kOptions to its lastNumber lookup below, so both places must use the
// same one.
enum Option { kSize, kWidth };

constexpr command_line::OptionSpec kOptions[] = {
    command_line::integer(kSize, 't', "taille", "taille", 1),
    command_line::integer(kWidth, 'l', "largeur", "largeur"),
};

// The letters and long names are written out by hand here, so a change in kOptions must be
// repeated in this text.
constexpr std::string_view kHelp =
    "Usage : chemins-verifier [-t TAILLE] [-l LARGEUR] [DOSSIER]\n"
    "Vérifie DOSSIER/matrice.txt et, s'il existe, DOSSIER/texte.txt (par défaut\n"
    "dans le dossier courant) avec les règles du programme chemins : dit où chaque\n"
    "problème se trouve, ce que le programme en fera, et quelles réponses taper à\n"
    "ses trois questions.\n"
    "\n"
    "  -t, --taille=TAILLE     le nombre de points (par défaut, le nombre de\n"
    "                          nombres de la première ligne de matrice.txt)\n"
    "  -l, --largeur=LARGEUR   la largeur des noms, troisième réponse (par défaut,\n"
    "                          la longueur de la première ligne de texte.txt, sans\n"
    "                          la fin de ligne, moins un)\n"
    "  -h, --aide, --help      affiche cette aide\n"
    "      --version           affiche la version\n"
    "\n"
    "État de sortie : 0 si tout convient, 1 si un problème a été trouvé, 2 si la\n"
    "vérification n'a pas pu se faire.\n";

constexpr command_line::Program kProgram{"chemins-verifier", kOptions, 1, "dossier", kHelp};

}  // namespace

VerifierCommand readVerifierLine(std::span<const std::string> arguments) {
  const command_line::CommandLine line = command_line::parse(kProgram, arguments);
  VerifierCommand command;
  command.settled = command_line::settledReply(kProgram, line);
  // Calling front() on an empty list is undefined, hence the test: operands {"data"} give "data",
  // none give an empty folder.
  command.request.folder = line.operands.empty() ? std::string() : line.operands.front();
  command.request.size = command_line::lastNumber(line, kSize);
  command.request.width = command_line::lastNumber(line, kWidth);
  return command;
}

}  // namespace chemins::companion
