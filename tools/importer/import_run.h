// The order of one import: read, check, number the points, write both
// files, say what was done.
#pragma once

#include "import_options.h"

namespace chemins::importer {

// The whole import the request asks for; returns the exit status.
int runImport(const ImportRequest& request);

}  // namespace chemins::importer
