// Whether texte.txt gives each point its own name. The program reads the name
// of point k (from 0) at byte (width + 3) x k, so in the usual layout, one
// name of width + 1 characters per line ended by CR LF, the line of point
// k + 1 begins exactly there. A line that begins elsewhere means the program
// reads that point's name from the wrong bytes; a file with fewer lines than
// points leaves the last points without a name of their own.
//
// Each record whose line begins where it should is then read as the program
// reads it, and must give its name whole: a line longer than the width + 1
// bytes is cut (the rest never printed), a zero byte ends the name early, and
// a last line shorter than that gives a name that ends with its line feed.
// (A shorter line elsewhere moves the next line's start, which is said there.)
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

namespace chemins::file_checks {

enum class NamesProblemKind { BadWidth, Misplaced, Missing, LongLine, ZeroByte, ShortLastLine };

struct NamesProblem {
  NamesProblemKind kind = NamesProblemKind::BadWidth;
  Place place;
  std::int32_t point = 0;   // 0-based; for Missing, the first point without a line
  bool lineFound = false;   // Misplaced: `place` is where the point's line begins
  Place readAt;             // Misplaced: where the program reads; line 0 past the end of the file
  std::uint64_t names = 0;  // Missing: how many lines the file has
  std::uint64_t bytes = 0;  // LongLine, ShortLastLine: the line's bytes, line end excluded; 0 unknown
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

// How the names of the records are written, which the program does not care
// about but the person reading them does: a byte order mark before the first
// name; UTF-8 names padded to the same count of characters instead of bytes
// (every line the same length in characters, not in bytes), which the
// program reads shifted; names that are not UTF-8 at all (Latin-1, CP1252),
// which a UTF-8 terminal shows otherwise than written.
enum class NamesEncoding { Plain, Utf8ByCharacters, NotUtf8 };

struct NamesWriting {
  bool byteOrderMark = false;
  NamesEncoding encoding = NamesEncoding::Plain;
  std::int32_t widthByBytes = -1;  // Utf8ByCharacters: the width once padded by bytes
};

// Over the first `size` lines of `bytes`.
NamesWriting namesWriting(std::string_view bytes, std::int32_t size);

// The lines that say so, without line feeds; `folder` as the user gave it.
std::vector<std::string> namesWritingLines(const NamesWriting& writing, const std::string& folder);

// A name between « and », its line feeds and other control bytes written out
// so that the text stays on one line and stays UTF-8.
std::string quotedName(std::string_view name);

}  // namespace chemins::file_checks
