// chemins-importer [options] FICHIER [DOSSIER]
// chemins-importer [options] --depuis DOSSIER [DESTINATION]
// Writes matrice.txt and texte.txt from a list of edges, a Graphviz file or
// GraphML, or rewrites the two files of a folder, and says which answers to
// type at the program's three questions.
//
// Exit status: 0 once both files are written, 1 when the input has problems
// or the files could not be written (nothing is then changed), 2 on a usage
// error. A memory shortage, at any point, is a message and status 1.
#include <cstddef>
#include <exception>
#include <new>

#include "import_run.h"
#include "memory_shortage.h"
#include "platform/platform.h"

namespace {

// A shortage of memory, at any point and on any thread, ends the import with
// this message, once, and status 1: nothing has been written yet, since the
// files are placed only once both are whole. With so little memory that the
// C++ library could not set aside its emergency room for exceptions,
// throwing bad_alloc fails in turn and ends in std::terminate; a bad_alloc
// that escapes a thread ends there too. Any other exception left uncaught
// aborts as usual.
constexpr chemins::ShortageReply kShortReply{
    2, "chemins-importer : mémoire insuffisante, rien n'a été écrit\n", 1};

#if defined(__ELF__)
// The room the libraries' initialisers take before main, with a wide margin:
// with less, one of them (libgfortran's, below igraph) fails to allocate and
// recurses in its own error report until the stack overflows, a crash that
// no handler of this program can catch.
constexpr std::size_t kStartRoom = 1024 * 1024;

// Run from .preinit_array, before any library is initialised: when the room
// they need is not there, say what main would say of a shortage, and stop.
void checkRoomToStart() {
  void* room = chemins::platform::reservePages(kStartRoom);
  if (room == nullptr) {
    chemins::endShortOfMemory(kShortReply);
  }
  chemins::platform::releasePages(room, kStartRoom);
}

[[gnu::used, gnu::section(".preinit_array")]] void (*const startCheck)() = checkRoomToStart;
#endif

}  // namespace

int main(int argc, char** argv) {
  using namespace chemins;
  std::set_terminate(terminateOnShortage<kShortReply>);
  const platform::ConsoleText console;
  try {
    const importer::ImportCommand command = importer::readImportLine(command_line::argumentsOf(argc, argv));
    return command.settled ? command_line::printReply(*command.settled, "chemins-importer")
                           : importer::runImport(command.request);
  } catch (const std::bad_alloc&) {
    sayShortOfMemoryOnce(kShortReply);
    return 1;
  }
}
