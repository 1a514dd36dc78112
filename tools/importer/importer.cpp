// chemins-importer [options] FICHIER [DOSSIER]
// chemins-importer [options] --depuis DOSSIER [DESTINATION]
// Writes matrice.txt and texte.txt from a list of edges, a Graphviz file or
// GraphML, or rewrites the two files of a folder, and says which answers to
// type at the program's three questions.
//
// Exit status: 0 once both files are written, 1 when the input has problems
// or the files could not be written (nothing is then changed), 2 on a usage
// error. A memory shortage, at any point, is a message and status 1.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

#include "import_run.h"
#include "platform/platform.h"

namespace {

constexpr const char* kMemory = "chemins-importer : mémoire insuffisante, rien n'a été écrit\n";

// With so little memory that the C++ library could not set aside its
// emergency room for exceptions, throwing bad_alloc fails in turn and ends in
// std::terminate with no exception in flight: that too is a shortage of
// memory, and nothing has been written yet (the files are placed only once
// both are whole). Any other exception left uncaught aborts as usual.
[[noreturn]] void onTerminate() {
  if (std::current_exception() == nullptr) {
    std::fputs(kMemory, stderr);
    std::_Exit(1);
  }
  std::abort();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace chemins;
  std::set_terminate(onTerminate);
  const platform::ConsoleText console;
  try {
    const importer::ImportCommand command = importer::readImportLine(command_line::argumentsOf(argc, argv));
    return command.settled ? command_line::printReply(*command.settled, "chemins-importer")
                           : importer::runImport(command.request);
  } catch (const std::bad_alloc&) {
    std::fputs(kMemory, stderr);
    return 1;
  }
}
