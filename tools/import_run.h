// The importer's command line and the order of one import: read, check,
// number the points, write both files, say what was done.
#pragma once

#include <optional>
#include <string>

#include "import_sources.h"

namespace chemins::importer {

struct ImportOptions {
  std::optional<Format> format;
  std::optional<std::string> first;  // --depart
  std::optional<std::string> last;   // --arrivee
  std::optional<std::string> from;   // --depuis
  bool force = false;
  bool help = false;
  bool version = false;
  std::string input;   // FICHIER
  std::string folder;  // DOSSIER; empty: the working folder, or the --depuis folder
  std::string error;   // a usage error
};

ImportOptions parseOptions(int argc, char** argv);

// The whole program; returns its exit status.
int run(int argc, char** argv);

}  // namespace chemins::importer
