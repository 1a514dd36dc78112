// chemins-verifier [-t TAILLE] [-l LARGEUR] [DOSSIER]
// Says where matrice.txt and texte.txt go wrong for the program, and which
// answers to type at its three questions.
#include "verifier_options.h"

int main(int argc, char** argv) {
  using namespace chemins;
  const companion::VerifierCommand command =
      companion::readVerifierLine(command_line::argumentsOf(argc, argv));
  if (command.settled) {
    return command_line::printReply(*command.settled);
  }
  const companion::VerifierResult result = companion::verify(command.request);
  return command_line::printReply({result.status, result.out, result.err});
}
