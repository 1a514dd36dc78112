/*
 * Turns the arguments of chemins-dessiner into a DessinerCommand. The option table and the help
 * texts feed a single parse, whose result is then read back option by option into Options, while a
 * reply that settles the run travels beside them.
 */
#include "dessiner_options.h"

#include "answer_options.h"

namespace chemins::dessiner {

namespace {

// Numbered from kFirstToolOption because these share one table with the size and width rules, and
// lookups go by number: an overlap would mix up two options.
enum Option { kByNumber = file_checks::kFirstToolOption, kOutput, kHtml };

// A '\0' stands where an option has no short letter. A new rule also needs its line in kHelp and
// its lookup in readDessinerLine.
constexpr command_line::OptionRule kOptions[] = {
    file_checks::kSizeRule,
    file_checks::kWidthRule,
    command_line::flag(kByNumber, '\0', "sans-noms"),
    command_line::text(kOutput, 'o', "sortie", "fichier"),
    command_line::flag(kHtml, '\0', "html"),
};

constexpr std::string_view kHelp[] = {
    "Usage : chemins-dessiner [OPTION]... [DOSSIER]\n"
    "Dessine en SVG la recherche de chemins sur DOSSIER/matrice.txt et\n"
    "DOSSIER/texte.txt (DOSSIER : le dossier courant par défaut), ou en une page\n"
    "HTML qui la montre couche par couche.\n"
    "\n",
    file_checks::kAnswerOptionsHelp,
    "      --sans-noms         les points sont désignés par leur numéro\n"
    "      --html              une page HTML, avec des boutons pour passer d'une\n"
    "                          couche à l'autre, au lieu du SVG\n"
    "  -o, --sortie=FICHIER    le fichier écrit, « - » pour la sortie standard (par\n"
    "                          défaut, chemins.svg ou chemins.html dans le dossier\n"
    "                          courant)\n",
};

constexpr std::string_view kExitStatus =
    "État de sortie : 0 si le dessin est écrit (son chemin est affiché), 1 si la\n"
    "matrice n'est pas utilisable ou le dessin impossible, 2 sur une erreur\n"
    "d'usage ou sans rien à lire.\n";

}  // namespace

DessinerCommand readDessinerLine(std::span<const std::string> arguments) {
  const command_line::CommandLine line =
      command_line::parse({"chemins-dessiner", kOptions, 1, "dossier", kHelp, kExitStatus}, arguments);
  // Filled by position, in the order Options declares its fields: swapping the two flags, or
  // output and folder, would still compile. With --html alone, html is true and byNumber false.
  const Options options{command_line::lastNumber(line, file_checks::kSizeOption),
                        command_line::lastNumber(line, file_checks::kWidthOption),
                        command_line::lastOf(line, kByNumber) != nullptr,
                        command_line::lastText(line, kOutput),
                        command_line::firstOperand(line),
                        command_line::lastOf(line, kHtml) != nullptr};
  // The options are filled in even when a reply settles the run, so callers must look at settled
  // first.
  return {options, line.settled};
}

}  // namespace chemins::dessiner
