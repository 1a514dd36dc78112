// The whole report of chemins-verifier on one folder: the problems of
// matrice.txt, its verdict, what the search will do, the problems and width
// of texte.txt, and the answers to type at the program's three questions.
//
// Invariants:
// - The verdict is the program's own (its reader and check); the file is read
//   again, to locate problems, only when the program would refuse it.
// - Exit status: 0 when the matrix is usable and the names file, if any, fits;
//   1 when a problem was found; 2 when the check could not run (no folder, no
//   matrice.txt). Text for the person goes to `out`, the reasons for status 2
//   to `err`; both are UTF-8, one line feed after each line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "run_state.h"

namespace chemins::file_checks {

struct VerifierRequest {
  std::string folder;                 // empty: the working folder
  std::optional<std::int32_t> size;   // none: from the first line of matrice.txt
  std::optional<std::int32_t> width;  // none: from the first line of texte.txt
  // When given, the matrix is loaded into it and, when usable, left there for
  // the caller's own search; the report then runs no search and has no
  // "recherche" line. A tool that searches after the report reads and
  // searches the matrix once.
  RunState* loaded = nullptr;
};

struct VerifierResult {
  int status = 0;
  std::string out;
  std::string err;
};

VerifierResult verify(const VerifierRequest& request);

}  // namespace chemins::file_checks
