// chemins-verifier [-t TAILLE] [-l LARGEUR] [DOSSIER]
// Says where matrice.txt and texte.txt go wrong for the program, and which
// answers to type at its three questions.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <string_view>
#include <thread>

#include "platform/platform.h"
#include "verifier_options.h"

namespace {

// Memory that runs short anywhere in the check ends it here, with its message
// and status 2. The report is written only once it is whole, so nothing of it
// has gone out; and no exception is thrown, which a shortage may leave no
// room for. Threads of the check that run short at once say it once: the
// first writes the message and ends the process, the others wait for that.
[[noreturn]] void memoryShort() {
  static std::atomic_flag said;
  if (said.test_and_set()) {
    for (;;) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
  }
  constexpr std::string_view kShort = "chemins-verifier : non vérifiable : pas assez de mémoire\n";
  [[maybe_unused]] const chemins::platform::ByteCount written =
      chemins::platform::writeSome(2, kShort.data(), kShort.size());
  chemins::platform::endNow(2);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace chemins;
  std::set_new_handler(memoryShort);
  const platform::ConsoleText console;
  const verifier::VerifierCommand command = verifier::readVerifierLine(command_line::argumentsOf(argc, argv));
  if (command.settled) {
    return command_line::printReply(*command.settled, "chemins-verifier");
  }
  const file_checks::VerifierResult result = file_checks::verify(command.request);
  return command_line::printReply({result.status, result.out, result.err}, "chemins-verifier");
}
