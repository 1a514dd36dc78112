// The command line of chemins-dessiner: its options, its help, and what a
// line asks of it (what to draw and where, or a reply that settles the run by
// itself).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "command_line.h"

namespace chemins::dessiner {

struct Options {
  std::optional<std::int32_t> size;   // none: from the first line of matrice.txt
  std::optional<std::int32_t> width;  // none: from the first line of texte.txt
  bool byNumber = false;
  std::optional<std::string> output;  // none: DOSSIER/chemins.svg
  std::optional<std::string> folder;  // none: the working folder
};

struct DessinerCommand {
  Options options;
  std::optional<command_line::Reply> settled;  // help, version or usage error
};

DessinerCommand readDessinerLine(std::span<const std::string> arguments);

}  // namespace chemins::dessiner
