// Why the system refused to open, read or write a file, in French, for every
// tool's messages: "Permission non accordée" for EACCES, "Aucun espace
// disponible sur le périphérique" for ENOSPC. The machines the tools run
// on seldom have a French locale installed, so the texts of the errors a file
// commonly meets are kept here; any other error is shown by its number and
// the system's own text.
#pragma once

#include <string>

namespace chemins::file_checks {

std::string systemReason(int error);

}  // namespace chemins::file_checks
