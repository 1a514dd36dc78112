// Where an import takes its network from: a file in one of the formats, or
// the two files of an existing folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "edge_list.h"
#include "import_model.h"

namespace chemins::importer {

enum class Format { EdgeList, Table, Graphviz, Graphml };

// The format named by --format (liste, csv, table, dot, gv, graphml); nullopt when unknown.
std::optional<Format> formatNamed(std::string_view name);

// The format a file's extension says: .dot and .gv are Graphviz, .graphml
// and .xml GraphML, anything else an edge list.
Format formatOf(std::string_view path);

// The whole text of a file ("-": standard input); nullopt, with the reason
// in `why`, when it cannot be read.
std::optional<std::string> readWhole(const std::string& path, std::string& why);

// What the user chose about how a file is read.
struct ReadChoices {
  ListColumns columns;  // an edge list's columns
};

void readNetwork(std::string_view text, Format format, const ReadChoices& choices, ImportModel& model);

// The matrix and names of folder/matrice.txt and folder/texte.txt, read as
// they were meant: the matrix with the program's own reader (its size from
// its first line), which must find it usable; the names one a line, their
// line end and trailing blanks dropped, however they were padded. Errors go
// to the model.
void readFolder(const std::string& folder, ImportModel& model);

}  // namespace chemins::importer
