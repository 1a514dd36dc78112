/*
 * Turns the command line into a DessinerCommand. The constant tables state the accepted options
 * and the help text; readDessinerLine hands them to the shared parser, then reads the parsed line
 * back one option at a time, by id. No file is opened here, so a size or width that was not given
 * stays empty for the caller to settle.
 */
#include "dessiner_options.h"

namespace chemins::dessiner {

namespace {

// These ids tie a row of kOptions to its lookup in readDessinerLine, so an added option needs
// both.
enum Option { kSize, kWidth, kByNumber, kOutput, kHtml };

constexpr command_line::OptionSpec kOptions[] = {
    command_line::integer(kSize, 't', "taille", "taille", 1),
    command_line::integer(kWidth, 'l', "largeur", "largeur"),
    command_line::flag(kByNumber, '\0', "sans-noms"),
    command_line::text(kOutput, 'o', "sortie", "fichier"),
    command_line::flag(kHtml, '\0', "html"),
};

// Nothing ties this text to kOptions: a changed letter or long name has to be changed here too.
constexpr std::string_view kHelp =
    "Usage : chemins-dessiner [OPTION]... [DOSSIER]\n"
    "Dessine en SVG la recherche de chemins sur DOSSIER/matrice.txt et\n"
    "DOSSIER/texte.txt (DOSSIER : le dossier courant par défaut), ou en une page\n"
    "HTML qui la montre couche par couche.\n"
    "\n"
    "  -t, --taille=TAILLE     la taille de la matrice (par défaut, le nombre\n"
    "                          d'entiers de la première ligne de matrice.txt)\n"
    "  -l, --largeur=LARGEUR   la largeur des noms (par défaut, la longueur de la\n"
    "                          première ligne de texte.txt, moins un)\n"
    "      --sans-noms         les points sont désignés par leur numéro\n"
    "      --html              une page HTML, avec des boutons pour passer d'une\n"
    "                          couche à l'autre, au lieu du SVG\n"
    "  -o, --sortie=FICHIER    le fichier écrit, « - » pour la sortie standard (par\n"
    "                          défaut, chemins.svg ou chemins.html dans le dossier\n"
    "                          courant)\n"
    "  -h, --aide, --help      affiche cette aide\n"
    "      --version           affiche la version\n"
    "\n"
    "État de sortie : 0 si le dessin est écrit (son chemin est affiché), 1 si la\n"
    "matrice n'est pas utilisable ou le dessin impossible, 2 sur une erreur\n"
    "d'usage ou sans rien à lire.\n";

constexpr command_line::Program kProgram{"chemins-dessiner", kOptions, 1, "dossier", kHelp};

}  // namespace

DessinerCommand readDessinerLine(std::span<const std::string> arguments) {
  const command_line::CommandLine line = command_line::parse(kProgram, arguments);
  DessinerCommand command;
  // The options below are filled in even when a reply is settled, so a caller has to look at
  // settled first.
  command.settled = command_line::settledReply(kProgram, line);
  Options& options = command.options;
  options.size = command_line::lastNumber(line, kSize);
  options.width = command_line::lastNumber(line, kWidth);
  options.byNumber = command_line::lastOf(line, kByNumber) != nullptr;
  options.output = command_line::lastText(line, kOutput);
  options.html = command_line::lastOf(line, kHtml) != nullptr;
  // Without an operand the folder stays empty; front() on an empty list would be undefined.
  if (!line.operands.empty()) {
    options.folder = line.operands.front();
  }
  return command;
}

}  // namespace chemins::dessiner
