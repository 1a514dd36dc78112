/*
 * Describes the command line of chemins-verifier to command_line::parse in a single call, then
 * copies the first operand and the two numbers it finds into a request, returned beside the reply
 * that parse may have settled.
 */
#include "verifier_options.h"

#include "answer_options.h"

namespace chemins::verifier {

namespace {

constexpr command_line::OptionRule kOptions[] = {file_checks::kSizeRule, file_checks::kWidthRule};

// The option lines come from file_checks, like the rules in kOptions, so a rule added there needs
// its help text in kAnswerOptionsHelp too.
constexpr std::string_view kHelp[] = {
    "Usage : chemins-verifier [-t TAILLE] [-l LARGEUR] [DOSSIER]\n"
    "Vérifie DOSSIER/matrice.txt et, s'il existe, DOSSIER/texte.txt (par défaut\n"
    "dans le dossier courant) avec les règles du programme chemins : dit où chaque\n"
    "problème se trouve, ce que le programme en fera, et quelles réponses taper à\n"
    "ses trois questions.\n"
    "\n",
    file_checks::kAnswerOptionsHelp,
};

constexpr std::string_view kExitStatus =
    "État de sortie : 0 si tout convient, 1 si un problème a été trouvé, 2 si la\n"
    "vérification n'a pas pu se faire.\n";

}  // namespace

VerifierCommand readVerifierLine(std::span<const std::string> arguments) {
  const command_line::CommandLine line =
      command_line::parse({"chemins-verifier", kOptions, 1, "dossier", kHelp, kExitStatus}, arguments);
  // The request is filled even when line.settled holds a reply, and a missing folder becomes an
  // empty string.
  const file_checks::VerifierRequest request{command_line::firstOperand(line).value_or(""),
                                             command_line::lastNumber(line, file_checks::kSizeOption),
                                             command_line::lastNumber(line, file_checks::kWidthOption)};
  return {request, line.settled};
}

}  // namespace chemins::verifier
