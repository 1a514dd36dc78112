// An edge list as people write one, in a text editor or a spreadsheet: one
// edge a line, two names and an optional value, read from memory.
//
// - The separator is the file's, found on its first line that is neither
//   blank nor a comment: a semicolon, else a tab, else a comma, else runs of
//   blanks. Blanks around a field are not part of it.
// - A field may be quoted as spreadsheets quote it: "Saint-Malo ; port",
//   with "" for a quote inside. A quoted field keeps its blanks, and may run
//   over a line end (which then makes it no name: see import_model.h).
// - A line whose first character other than a blank is # is a comment; blank
//   lines are skipped; a byte order mark before the first line is dropped.
// - A line of one name is a point without an edge. A third field is the value
//   of the edge's two cells (1 when absent or empty); empty fields after it are
//   what spreadsheets add and are ignored, anything else there is an error.
// - The first line is a header, and skipped, when its third field is not a
//   number, or when neither of its two names appears anywhere else.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "import_model.h"

namespace chemins::importer {

struct EdgeLine {
  std::uint32_t line;  // where the line starts, from 1
  std::vector<std::string> fields;
};

struct EdgeListText {
  char separator = ' ';  // ' ' for runs of blanks
  std::vector<EdgeLine> lines;
  std::vector<Note> errors;
};

// The lines that hold fields, split and unquoted, comments and blank lines left out.
EdgeListText splitEdgeList(std::string_view text);

// Whether the first line of `list` names its columns instead of an edge.
bool firstLineIsHeader(const EdgeListText& list);

// The whole edge list into `model`, its header (if any) left out and
// said in the notes.
void readEdgeList(std::string_view text, ImportModel& model);

// A matrix with names, as a spreadsheet saves a table, split as an edge list
// is: a first row of names (after an optional corner cell), a first column
// of names, or both (then the same names in the same order); every other
// field a cell. The table must be square and symmetric; a nonzero diagonal
// cell is a loop, dropped with a note; each pair is taken once.
void readTable(std::string_view text, ImportModel& model);

}  // namespace chemins::importer
