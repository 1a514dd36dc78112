// Where an import takes its network from: a file in one of the formats, or
// the two files of an existing folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "edge_list.h"
#include "graph_files.h"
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
  ListColumns columns;                 // an edge list's columns
  NodeNames names = NodeNames::Label;  // --noms
  std::string encoding;                // --encodage; empty: UTF-8
};

// The network of `text` into the model. A text in another encoding than
// UTF-8 is converted first when the user named one (an XML file by its
// parser, since XML declares its own); a text that is not UTF-8 otherwise is
// an error at its first such byte (a Graphviz file may say its charset).
void readNetwork(std::string_view text, Format format, const ReadChoices& choices, ImportModel& model);

// The matrix and names of folder/matrice.txt and folder/texte.txt, read as
// they were meant: the matrix with the program's own reader (its size from
// its first line), which must find it usable; the names one a line, their
// line end and trailing blanks dropped, however they were padded. Errors go
// to the model.
void readFolder(const std::string& folder, ImportModel& model);

}  // namespace chemins::importer
