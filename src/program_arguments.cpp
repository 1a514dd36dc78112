#include "program_arguments.h"

#include <cstdio>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"
#include "run_driver.h"

namespace chemins {

namespace {

constexpr std::string_view kHelp[] = {
    "Usage : chemins [--aide | --help | --version]\n"
    "\n"
    "Lit la matrice d'adjacence d'un graphe non orienté dans matrice.txt, au\n"
    "dossier courant, la vérifie, puis explore le graphe depuis le point 1, une\n"
    "couche à la fois, en comptant les marches, jusqu'au dernier point. Chaque\n"
    "couche imprime une ligne : les arêtes choisies, par numéro ou par les noms\n"
    "de texte.txt.\n"
    "\n"
    "Trois questions au clavier : la taille de la matrice ; 1 pour les noms de\n"
    "texte.txt, 0 pour les numéros ; la largeur des noms (posée après un 1).\n"
    "chemins-verifier dit quelles réponses taper.\n"
    "\n",
};

constexpr std::string_view kExitStatus =
    "État de sortie : 0, même pour une matrice non utilisable ; 1 si la sortie\n"
    "standard n'a pas pu être écrite ; 2 sur une erreur d'usage. Le manuel :\n"
    "man chemins.\n";

constexpr command_line::Program kProgram{"chemins", {}, 0, "argument", kHelp, kExitStatus};

// An answer lost on the way (a full disk, a closed output) ends as the
// dialogue's lost output does: its message and status 1.
int deliver(const command_line::Reply& reply) {
  const bool written = std::fwrite(reply.out.data(), 1, reply.out.size(), stdout) == reply.out.size() &&
                       std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
  std::fputs(reply.err.c_str(), stderr);
  if (!written) {
    std::fwrite(kOutputLost.data(), 1, kOutputLost.size(), stderr);
  }
  std::fflush(stderr);
  return written ? reply.status : 1;
}

}  // namespace

// Reading a few arguments costs a few small allocations; should even those
// fail, the run ends with the program's memory message, never an abort.
std::optional<int> settleArguments(int argc, char** argv) {
  if (argc <= 1) {
    return std::nullopt;
  }
  try {
    const std::vector<std::string> arguments = command_line::argumentsOf(argc, argv);
    const command_line::CommandLine line = command_line::parse(kProgram, arguments);
    return line.settled ? std::optional<int>(deliver(*line.settled)) : std::nullopt;
  } catch (const std::bad_alloc&) {
    std::fwrite(kNoMemory.data(), 1, kNoMemory.size(), stderr);
    std::fputc('\n', stderr);
    return 1;
  }
}

}  // namespace chemins
