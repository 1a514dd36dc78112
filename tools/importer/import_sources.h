// Where an import takes its network from: a file in one of the formats, or
// the two files of an existing folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "import_formats.h"
#include "import_model.h"

namespace chemins::importer {

// The format of kFormats that --format names by one of its names; nullptr
// when none.
const Format* formatNamed(std::string_view name);

// The format a file's extension chooses in kFormats; the first format when
// none claims it.
const Format& formatOf(std::string_view path);

// The formats' first names, as the help and the messages list them:
// "liste, table, dot ou graphml".
std::string formatNames();

// The whole text of a file ("-": standard input); nullopt, with the reason
// in `why`, when it cannot be read.
std::optional<std::string> readWhole(const std::string& path, std::string& why);

// The matrix and names of folder/matrice.txt and folder/texte.txt, read as
// they were meant: the matrix with the program's own reader (its size from
// its first line), which must find it usable; the names one a line, their
// line end and trailing blanks dropped, however they were padded. Errors go
// to the model.
void readFolder(const std::string& folder, ImportModel& model);

}  // namespace chemins::importer
