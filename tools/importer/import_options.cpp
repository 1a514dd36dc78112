/*
 * Turns the arguments of chemins-importer into an ImportCommand: either a reply that settles the
 * run at once, or a request to carry out. readImportLine first builds the help, because the line
 * about --format comes from the table of formats, then has command_line::parse apply the rules in
 * kOptions. What parse leaves open is checked here: the format's name, the value of --noms, and
 * last the operands, whose meaning depends on --depuis. The first problem found in that order is
 * the only one reported.
 */
#include "import_options.h"

namespace chemins::importer {

namespace {

// These values tie each rule in kOptions to the lookups in readImportLine; a new option needs a
// value here, a rule, a lookup and its lines in the help.
enum Option { kFormat, kFirst, kLast, kForce, kFrom, kSource, kTarget, kValue, kNames, kEncoding };

constexpr command_line::OptionRule kOptions[] = {
    command_line::text(kFormat, '\0', "format", "format"),
    command_line::text(kFirst, '\0', "depart", "nom"),
    command_line::text(kLast, '\0', "arrivee", "nom"),
    command_line::flag(kForce, '\0', "force"),
    command_line::text(kFrom, '\0', "depuis", "dossier"),
    command_line::text(kSource, '\0', "source", "colonne"),
    command_line::text(kTarget, '\0', "cible", "colonne"),
    command_line::text(kValue, '\0', "valeur", "colonne"),
    command_line::text(kNames, '\0', "noms", "id|label"),
    command_line::text(kEncoding, '\0', "encodage", "encodage"),
};

// Cut in two so that the --format entry, built at run time, can go between the usage and the other
// options.
constexpr std::string_view kHelp[] = {
    "Usage : chemins-importer [options] FICHIER [DOSSIER]\n"
    "        chemins-importer [options] --depuis DOSSIER [DESTINATION]\n"
    "Écrit DOSSIER/matrice.txt et DOSSIER/texte.txt (par défaut dans le dossier\n"
    "courant) pour le programme chemins, à partir d'une liste d'arêtes (deux noms\n"
    "par ligne, séparés par ; , une tabulation ou des blancs), d'un fichier de\n"
    "graphe (Graphviz, GraphML, GEXF, GML, Pajek) ou d'une liste d'adjacence, et\n"
    "dit quelles réponses taper à ses trois questions.\n"
    "\n",
    "  --depart=NOM            le point qui devient le point 1, d'où part la\n"
    "                          recherche\n"
    "  --arrivee=NOM           le point qui devient le dernier, que la recherche\n"
    "                          cherche\n"
    "  --source=COLONNE        la colonne du premier nom de chaque arête d'une\n"
    "                          liste, par son titre ou son numéro (1 par défaut)\n"
    "  --cible=COLONNE         la colonne du second nom (par défaut, la suivante)\n"
    "  --valeur=COLONNE        la colonne des valeurs, 1 ou -1 ; sans elle, les\n"
    "                          colonnes en plus sont ignorées (le programme ne\n"
    "                          connaît que des arêtes de valeur 1 ou -1)\n"
    "  --noms=id|label         d'un graphe, nomme les points par l'identifiant de\n"
    "                          leurs nœuds ou par leur étiquette (par défaut)\n"
    "  --encodage=ENCODAGE     l'encodage du fichier s'il n'est pas en UTF-8 :\n"
    "                          cp1252 (Windows), latin1...\n"
    "  --force                 remplace matrice.txt et texte.txt s'ils existent déjà\n"
    "  --depuis=DOSSIER        reprend matrice.txt et texte.txt de DOSSIER, un nom\n"
    "                          par ligne, et les réécrit avec des noms complétés\n"
    "                          en octets (dans DOSSIER lui-même avec --force)\n",
};

constexpr std::string_view kExitStatus =
    "État de sortie : 0 fichiers écrits, 1 problème dans l'entrée ou écriture\n"
    "impossible (rien n'a été changé), 2 erreur d'usage.\n";

// What --format takes, from the table of formats.
constexpr std::string_view kFormatOption = "  --format=FORMAT";
constexpr std::string_view kFormatWords =
    "(par défaut, selon l'extension ; une table : une matrice avec des noms)";

// The help's column of explanations, and the last column its lines reach.
constexpr std::size_t kHelpColumn = 26;
constexpr std::size_t kHelpWidth = 78;

// Counts UTF-8 code points by skipping continuation bytes (10xxxxxx): "é" is two bytes but one
// column. Padding by size() would misalign the accented French text.
std::size_t columns(std::string_view text) {
  std::size_t count = 0;
  for (const char byte : text) count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

// Where the first word of `words` ends: at its first blank, unless a lone
// mark follows that blank (" ;", " :"), which French writes after a blank and
// which must not begin a line.
std::size_t wordEnd(std::string_view words) {
  // In "extension ; une", the blank at 9 is followed by a lone ";", so the search goes on to the
  // blank at 11 and the word is "extension ;". A mark with text stuck to it, as in " :x", does not
  // count as lone and the word ends before it.
  std::size_t blank = words.find(' ');
  while (blank != std::string_view::npos && blank + 1 < words.size() &&
         std::string_view(";:!?").find(words[blank + 1]) != std::string_view::npos &&
         (blank + 2 == words.size() || words[blank + 2] == ' ')) {
    blank = words.find(' ', blank + 1);
  }
  // When no blank is left, find gives npos, the largest value, and the word is all that remains.
  return std::min(blank, words.size());
}

// `option` and its explanation `words`, wrapped at the blanks into lines of
// kHelpWidth columns at most, as the rest of the help is.
std::string optionHelp(std::string_view option, std::string_view words) {
  std::string help(option);
  // The option must be no wider than kHelpColumn, as this subtraction is unsigned. "
  // --format=FORMAT" takes 17 columns and gets 9 blanks.
  help.append(kHelpColumn - columns(option), ' ');
  // width is the column reached on the current line; at kHelpColumn, the line has no word yet.
  std::size_t width = kHelpColumn;
  while (!words.empty()) {
    const std::size_t end = wordEnd(words);
    const std::string_view word = words.substr(0, end);
    // Drops the word and the blank after it; the last word has no such blank, hence the min.
    words.remove_prefix(std::min(end + 1, words.size()));
    // The 1 is the blank before the word: from column 70, a word of 7 columns ends at 78 and fits,
    // one of 8 goes to the next line. A word too wide for any line is still put on an empty one,
    // since wrapping again would only leave a blank line.
    if (width > kHelpColumn && width + 1 + columns(word) > kHelpWidth) {
      help += '\n';
      help.append(kHelpColumn, ' ');
      width = kHelpColumn;
    }
    if (width > kHelpColumn) {
      help += ' ';
      ++width;
    }
    help += word;
    width += columns(word);
  }
  return help + '\n';
}

// The 2 is the status that kExitStatus announces for a usage error.
command_line::Reply usageError(const std::string& why) {
  return {2, "", "chemins-importer : " + why + "\nEssayez « chemins-importer --aide ».\n"};
}

// FICHIER [DOSSIER], or only [DESTINATION] with --depuis.
std::optional<command_line::Reply> placeOperands(ImportRequest& request,
                                                 const std::vector<std::string>& operands) {
  // Doubles as the index of the folder among the operands: 1 after FICHIER, 0 with --depuis, where
  // there is no FICHIER.
  const std::size_t needed = request.from ? 0 : 1;
  if (operands.size() < needed) return usageError("il manque le FICHIER à importer");
  // Names only the first operand too many: for "a b c" without --depuis, that is "c".
  if (operands.size() > needed + 1) return usageError("« " + operands[needed + 1] + " » en trop");
  if (needed == 1) request.input = operands[0];
  if (operands.size() > needed) request.folder = operands[needed];
  return std::nullopt;
}

}  // namespace

ImportCommand readImportLine(std::span<const std::string> arguments) {
  // Kept in a named string because the array below holds only views, which must stay valid while
  // parse uses them.
  const std::string formatHelp = optionHelp(kFormatOption, formatNames() + " " + std::string(kFormatWords));
  const std::string_view help[] = {kHelp[0], formatHelp, kHelp[1]};
  const command_line::Program program{"chemins-importer", kOptions, 2, "fichier", help, kExitStatus};
  const command_line::CommandLine line = command_line::parse(program, arguments);
  ImportCommand command;
  command.settled = line.settled;
  // The command line is already answered, so the options are not looked at.
  if (command.settled) return command;
  ImportRequest& request = command.request;
  request.first = command_line::lastText(line, kFirst);
  request.last = command_line::lastText(line, kLast);
  request.from = command_line::lastText(line, kFrom);
  request.force = command_line::lastOf(line, kForce) != nullptr;
  // A column not given becomes an empty string.
  request.choices.columns = {command_line::lastText(line, kSource).value_or(""),
                             command_line::lastText(line, kTarget).value_or(""),
                             command_line::lastText(line, kValue).value_or("")};
  if (const std::optional<std::string> format = command_line::lastText(line, kFormat)) {
    // A null result means that no format has this name, and the message then lists those that
    // exist.
    request.format = formatNamed(*format);
    if (request.format == nullptr)
      return {request, usageError("format inconnu : " + *format + " (" + formatNames() + ")")};
  }
  if (const std::optional<std::string> names = command_line::lastText(line, kNames)) {
    // Compared exactly, so "ID" or "Label" is refused rather than taken for the default.
    if (*names != "id" && *names != "label")
      return {request, usageError("--noms " + *names + " : id ou label attendu")};
    request.choices.names = *names == "id" ? NodeNames::Id : NodeNames::Label;
  }
  request.choices.encoding = command_line::lastText(line, kEncoding).value_or("");
  // Has to follow the reading of --depuis into request.from, which decides how many operands are
  // needed. It yields nullopt when they fit, leaving the command unsettled and its request ready
  // to run.
  command.settled = placeOperands(request, line.operands);
  return command;
}

}  // namespace chemins::importer
