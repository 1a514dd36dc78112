#include "dessiner_options.h"

#include "answer_options.h"

namespace chemins::dessiner {

namespace {

enum Option { kByNumber = companion::kFirstToolOption, kOutput };

constexpr command_line::OptionSpec kOptions[] = {
    companion::kSizeSpec,
    companion::kWidthSpec,
    command_line::flag(kByNumber, '\0', "sans-noms"),
    command_line::text(kOutput, 'o', "sortie", "fichier"),
};

constexpr std::string_view kHelp[] = {
    "Usage : chemins-dessiner [OPTION]... [DOSSIER]\n"
    "Dessine en SVG la recherche de chemins sur DOSSIER/matrice.txt et\n"
    "DOSSIER/texte.txt (DOSSIER : le dossier courant par défaut).\n"
    "\n",
    companion::kAnswerOptionsHelp,
    "      --sans-noms         les points sont désignés par leur numéro\n"
    "  -o, --sortie=FICHIER    le dessin écrit (par défaut, DOSSIER/chemins.svg)\n",
};

constexpr std::string_view kExitStatus =
    "État de sortie : 0 si le dessin est écrit (son chemin est affiché), 1 si la\n"
    "matrice n'est pas utilisable ou le dessin impossible, 2 sur une erreur\n"
    "d'usage.\n";

}  // namespace

DessinerCommand readDessinerLine(std::span<const std::string> arguments) {
  const command_line::CommandLine line =
      command_line::parse({"chemins-dessiner", kOptions, 1, "dossier", kHelp, kExitStatus}, arguments);
  const Options options{command_line::lastNumber(line, companion::kSizeOption),
                        command_line::lastNumber(line, companion::kWidthOption),
                        command_line::lastOf(line, kByNumber) != nullptr,
                        command_line::lastText(line, kOutput), command_line::firstOperand(line)};
  return {options, line.settled};
}

}  // namespace chemins::dessiner
