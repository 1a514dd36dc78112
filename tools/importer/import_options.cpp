#include "import_options.h"

namespace chemins::importer {

namespace {

enum Option { kFormat, kFirst, kLast, kForce, kFrom };

constexpr command_line::OptionRule kOptions[] = {
    command_line::text(kFormat, '\0', "format", "format"), command_line::text(kFirst, '\0', "depart", "nom"),
    command_line::text(kLast, '\0', "arrivee", "nom"),     command_line::flag(kForce, '\0', "force"),
    command_line::text(kFrom, '\0', "depuis", "dossier"),
};

constexpr std::string_view kHelp[] = {
    "Usage : chemins-importer [options] FICHIER [DOSSIER]\n"
    "        chemins-importer [options] --depuis DOSSIER [DESTINATION]\n"
    "Écrit DOSSIER/matrice.txt et DOSSIER/texte.txt (par défaut dans le dossier\n"
    "courant) pour le programme chemins, à partir d'une liste d'arêtes (deux noms\n"
    "par ligne, séparés par ; , une tabulation ou des blancs, et une valeur\n"
    "facultative), d'un fichier Graphviz ou d'un fichier GraphML, et dit quelles\n"
    "réponses taper à ses trois questions.\n"
    "\n",
    "  --format=FORMAT         liste, table, dot ou graphml (par défaut, selon\n"
    "                          l'extension ; une table : une matrice avec des noms)\n"
    "  --depart=NOM            le point qui devient le point 1, d'où part la\n"
    "                          recherche\n"
    "  --arrivee=NOM           le point qui devient le dernier, que la recherche\n"
    "                          cherche\n"
    "  --force                 remplace matrice.txt et texte.txt s'ils existent déjà\n"
    "  --depuis=DOSSIER        reprend matrice.txt et texte.txt de DOSSIER, un nom\n"
    "                          par ligne, et les réécrit avec des noms complétés\n"
    "                          en octets (dans DOSSIER lui-même avec --force)\n",
};

constexpr std::string_view kExitStatus =
    "État de sortie : 0 fichiers écrits, 1 problème dans l'entrée ou écriture\n"
    "impossible (rien n'a été changé), 2 erreur d'usage.\n";

constexpr command_line::Program kProgram{"chemins-importer", kOptions, 2, "fichier", kHelp, kExitStatus};

command_line::Reply usageError(const std::string& why) {
  return {2, "", "chemins-importer : " + why + "\nEssayez « chemins-importer --aide ».\n"};
}

// FICHIER [DOSSIER], or only [DESTINATION] with --depuis.
std::optional<command_line::Reply> placeOperands(ImportRequest& request,
                                                 const std::vector<std::string>& operands) {
  const std::size_t needed = request.from ? 0 : 1;
  if (operands.size() < needed) return usageError("il manque le FICHIER à importer");
  if (operands.size() > needed + 1) return usageError("« " + operands[needed + 1] + " » en trop");
  if (needed == 1) request.input = operands[0];
  if (operands.size() > needed) request.folder = operands[needed];
  return std::nullopt;
}

}  // namespace

ImportCommand readImportLine(std::span<const std::string> arguments) {
  const command_line::CommandLine line = command_line::parse(kProgram, arguments);
  ImportCommand command;
  command.settled = line.settled;
  if (command.settled) return command;
  ImportRequest& request = command.request;
  request.first = command_line::lastText(line, kFirst);
  request.last = command_line::lastText(line, kLast);
  request.from = command_line::lastText(line, kFrom);
  request.force = command_line::lastOf(line, kForce) != nullptr;
  if (const std::optional<std::string> format = command_line::lastText(line, kFormat)) {
    request.format = formatNamed(*format);
    if (!request.format)
      return {request, usageError("format inconnu : " + *format + " (liste, table, dot ou graphml)")};
  }
  command.settled = placeOperands(request, line.operands);
  return command;
}

}  // namespace chemins::importer
