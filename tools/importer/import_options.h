// The command line of chemins-importer: its options, its help, and what a
// line asks of it (what to import, where, how), or a reply that settles the
// run by itself (help, version, usage error).
#pragma once

#include <optional>
#include <span>
#include <string>

#include "command_line.h"
#include "import_sources.h"

namespace chemins::importer {

struct ImportRequest {
  const Format* format = nullptr;    // --format; nullptr: the file's extension chooses
  std::optional<std::string> first;  // --depart
  std::optional<std::string> last;   // --arrivee
  std::optional<std::string> from;   // --depuis
  ReadChoices choices;               // --source, --cible, --valeur, --noms, --encodage
  bool force = false;
  std::string input;   // FICHIER
  std::string folder;  // DOSSIER; empty: the working folder, or the --depuis folder
};

struct ImportCommand {
  ImportRequest request;
  std::optional<command_line::Reply> settled;
};

ImportCommand readImportLine(std::span<const std::string> arguments);

}  // namespace chemins::importer
