// Whether texte.txt gives each point its own name. The program reads the name
// of point k (from 0) at byte (width + 3) x k, so in the usual layout, one
// name of width + 1 characters per line ended by CR LF, the line of point
// k + 1 begins exactly there. A line that begins elsewhere means the program
// reads that point's name from the wrong bytes; a file with fewer lines than
// points leaves the last points without a name of their own.
//
// Invariants:
// - Places are LINE:COLUMN, 1-based, the column counted in bytes.
// - The first kShownProblems problems are kept whole, the others counted.
// - The names quoted are those the program's own lookup reads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "matrix_problems.h"
#include "names_file.h"
#include "run_state.h"

namespace chemins::companion {

enum class NamesProblemKind { BadWidth, Misplaced, Missing };

struct NamesProblem {
  NamesProblemKind kind = NamesProblemKind::BadWidth;
  Place place;
  std::int32_t point = 0;   // 0-based; for Missing, the first point without a line
  bool lineFound = false;   // Misplaced: `place` is where the point's line begins
  Place readAt;             // Misplaced: where the program reads; line 0 past the end of the file
  std::uint64_t names = 0;  // Missing: how many lines the file has
};

struct NamesFindings {
  std::vector<NamesProblem> shown;
  std::uint64_t problems = 0;
};

// `bytes` is the start of the file, at least namesReach bytes of it or the
// whole file; `fileSize` is the size of the whole file.
NamesFindings examineNames(std::string_view bytes, std::uint64_t fileSize, std::int32_t size,
                           std::int32_t width);

// Where the width came from, for the words of a width the program cannot use.
enum class WidthOrigin { Option, FirstLine, EmptyFile };

// One "texte.txt:LINE:COLUMN: message" per problem kept and one line for the
// others, without line feeds; `names` is loaded for the same size and width.
std::vector<std::string> namesProblemLines(const NamesFindings& findings, RunState& names,
                                           WidthOrigin origin);

// A name between « and », its line feeds and other control bytes written out
// so that the text stays on one line and stays UTF-8.
std::string quotedName(std::string_view name);

}  // namespace chemins::companion
