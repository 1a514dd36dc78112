// chemins-verifier [-t TAILLE] [-l LARGEUR] [DOSSIER]
// Says where matrice.txt and texte.txt go wrong for the program, and which
// answers to type at its three questions.
#include <exception>
#include <new>

#include "memory_shortage.h"
#include "platform/platform.h"
#include "verifier_options.h"

namespace {

// Memory that runs short anywhere in the check ends it with this message and
// status 2, once however many of its threads run short together. The report
// is written only once it is whole, so nothing of it has gone out; and no
// exception is thrown, which a shortage may leave no room for.
constexpr chemins::ShortageReply kShortReply{2, "chemins-verifier : non vérifiable : pas assez de mémoire\n",
                                             2};

}  // namespace

int main(int argc, char** argv) {
  using namespace chemins;
  std::set_new_handler(newHandlerOnShortage<kShortReply>);
  std::set_terminate(terminateOnShortage<kShortReply>);
  const platform::ConsoleText console;
  const verifier::VerifierCommand command = verifier::readVerifierLine(command_line::argumentsOf(argc, argv));
  if (command.settled) {
    return command_line::printReply(*command.settled, "chemins-verifier");
  }
  const file_checks::VerifierResult result = file_checks::verify(command.request);
  return command_line::printReply({result.status, result.out, result.err}, "chemins-verifier");
}
