// The command line of chemins-verifier: its options, its help, and what a
// line asks of it (a folder to check and the answers it overrides, or a reply
// that settles the run by itself).
#pragma once

#include <optional>
#include <span>
#include <string>

#include "command_line.h"
#include "verification.h"

namespace chemins::verifier {

struct VerifierCommand {
  file_checks::VerifierRequest request;
  std::optional<command_line::Reply> settled;  // help, version or usage error
};

VerifierCommand readVerifierLine(std::span<const std::string> arguments);

}  // namespace chemins::verifier
