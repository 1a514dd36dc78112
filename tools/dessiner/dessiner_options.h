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
  // none: chemins.svg (or chemins.html) in the working folder; "-": standard output
  std::optional<std::string> output;
  std::optional<std::string> folder;  // none: the working folder
  bool html = false;                  // the HTML page instead of the SVG
};

struct DessinerCommand {
  Options options;
  std::optional<command_line::Reply> settled;  // help, version or usage error
};

DessinerCommand readDessinerLine(std::span<const std::string> arguments);

}  // namespace chemins::dessiner
