// What the companion tools share with each other: the defaults they take from
// the files' own layout, the loading of matrice.txt and texte.txt exactly as
// the program loads them, the verdict on a matrix in one line, and the names of
// points as the program prints them.
//
// Invariants: every file is read through the program's own reader, check and
// name lookup; a state prepared here prints nothing when searched.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "run_state.h"

namespace chemins::companion {

// How many numbers the first line holds (the size the usual one-row-per-line
// layout implies), counted with the program's own number conversion; 0 when none.
std::int32_t sizeFromLayout(std::string_view firstLine);

// The width the first record of a names file implies: the length of its first
// line without the line end (LF or CR LF), minus one; -1 when there is no line.
std::int32_t widthFromRecords(std::string_view namesStart);

// The first line of a file, read without reading the rest (line end excluded);
// nullopt when the file cannot be opened or is not a regular file.
std::optional<std::string> firstLineOf(const std::string& path);

enum class MatrixVerdict { Missing, NoMemory, Usable, Unusable };

// Creates the storage for `size` points in `state` and reads and checks
// folder/matrice.txt exactly as the program does (same reader, same check).
// Sets state.namesAnswer to 2, so that a later search prints no edge text, and
// leaves state.out dropping its text (no file, no capture).
MatrixVerdict loadMatrix(RunState& state, const std::string& folder, std::int32_t size);

// The verifier's verdict line for folder/matrice.txt read with `size`, without
// a line feed (e.g. "matrice.txt : utilisable, taille 4" or the unusable form
// with the count of problems). Used by the dessiner to say why it cannot draw.
std::string matrixVerdictLine(const std::string& folder, std::int32_t size);

// Opens folder/texte.txt when it exists and loads, as the program does, what
// the records of state.size points can reach with `width` (sets state.nameWidth,
// state.namesAnswer stays as it is). False when there is no such file.
bool loadNames(RunState& state, const std::string& folder, std::int32_t width);

// The name of `point` (0-based) exactly as the program prints it, through the
// library's own lookup; empty when the record yields nothing.
std::string nameOf(RunState& state, std::int32_t point);

}  // namespace chemins::companion
