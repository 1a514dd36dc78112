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
// - A field that starts with { runs to its closing brace, whatever it holds:
//   the dictionary of attributes NetworkX writes after an edge.
// - The two names are the first two columns, or those the user chose by
//   header name or position. A line that holds only the first name is a point
//   without an edge. A value column is read only when the user names one, and
//   then only 1 and -1 are values (an empty one is 1, 0 is no edge); every
//   other column is ignored, all of them said in one note.
// - The first line is a header, and skipped, when a column is chosen by
//   name, when a word stands over a column whose next line holds a number or
//   nothing, or when neither of its two names appears anywhere else.
#pragma once

#include <cstdint>
#include <optional>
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

// The columns the user chose, as written on the command line: a header name
// or a position from 1. Empty: the first two columns, and no value.
struct ListColumns {
  std::string source;
  std::string target;
  std::string value;
};

// The chosen columns, counted from 0; SIZE_MAX: no value column.
struct ColumnPlaces {
  std::size_t source = 0;
  std::size_t target = 1;
  std::size_t value = SIZE_MAX;
  bool titled = false;  // one of them was chosen by header name
};

// Where the chosen columns are in `list`; nullopt, with an error, when a
// name is not in the header, a position is 0, or two choices are one column.
std::optional<ColumnPlaces> placesOf(const ListColumns& columns, const EdgeListText& list,
                                     ImportModel& model);

// Whether the first line of `list` names its columns instead of an edge.
bool firstLineIsHeader(const EdgeListText& list, const ColumnPlaces& places);

// The whole edge list into `model`, its header (if any) left out and
// said in the notes.
void readEdgeList(std::string_view text, const ListColumns& columns, ImportModel& model);
void readEdgeList(std::string_view text, ImportModel& model);

// An adjacency list, as NetworkX's write_adjlist writes one: on each line a
// node, then its neighbours, split as an edge list is. An edge given from
// both its ends is one edge, said in one note for all of them.
void readAdjacencyList(std::string_view text, ImportModel& model);

// A matrix with names, as a spreadsheet saves a table, split as an edge list
// is: a first row of names (after an optional corner cell), a first column
// of names, or both (then the same names in the same order); every other
// field a cell. The table must be square and symmetric; a nonzero diagonal
// cell is a loop, dropped with a note; each pair is taken once.
void readTable(std::string_view text, ImportModel& model);

}  // namespace chemins::importer
