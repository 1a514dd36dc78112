// The network an import builds, whatever the input format: the points by name
// in order of first appearance, the edges with their values and the line each
// came from, and what was dropped or refused on the way.
//
// Invariants:
// - A name is 1 to kLongestName bytes and holds no line feed, carriage return
//   or zero byte: each must come out of texte.txt whole, as the program reads
//   its records. A name that breaks this is an error, never a point.
// - An edge joins two different points, once: a loop or a second edge between
//   the same two points (either way round) is a note, and is not kept.
// - Every value kept is 1 or negative: 0 is no edge (a note), and 2 or more
//   would make the program refuse the matrix (an error).
// - Names are compared in Unicode's composed form (NFC): two spellings of one
//   name are one point, named in that form, said in a note. Names that differ
//   only by case are two points, said in a note.
// - Line 0 means the input gives no line for it (a Graphviz file).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace chemins::importer {

constexpr std::size_t kLongestName = 998;
constexpr std::uint32_t kNoPoint = UINT32_MAX;

struct ModelEdge {
  std::uint32_t a;
  std::uint32_t b;
  std::int32_t value;
  std::uint32_t line;
};

// A warning or an error, at a line of the input (0: the whole file).
struct Note {
  std::uint32_t line;
  std::string text;
};

// Hashes a name as std::hash<std::string> does, from a view too, so that a
// lookup by a field of the input makes no copy of it.
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};

using NameIndex = std::unordered_map<std::string, std::uint32_t, NameHash, std::equal_to<>>;

struct ImportModel {
  std::vector<std::string> names;                           // by first appearance, in NFC
  std::vector<std::uint32_t> lines;                         // the line where each point first appears
  NameIndex index;                                          // every spelling met -> its point
  std::unordered_map<std::string, std::uint32_t> composed;  // each name in NFC -> its point
  std::unordered_map<std::string, std::uint32_t> folded;    // each name case-folded -> its first point
  std::unordered_map<std::string, std::uint32_t> unpadded;  // each name less its ending blanks -> its point
  std::vector<ModelEdge> edges;
  std::unordered_map<std::uint64_t, std::uint32_t> firstLine;  // pair of points -> line of its edge
  std::vector<Note> notes;
  std::vector<Note> errors;
  std::uint32_t loops = 0;
  std::uint32_t duplicates = 0;
};

// The point called `name` (in any of its spellings), made when it is new;
// kNoPoint (and an error) when the name cannot be one.
std::uint32_t pointNamed(ImportModel& model, std::string_view name, std::uint32_t line);

// An edge between two names, with the value of its two cells.
void addEdge(ImportModel& model, std::string_view a, std::string_view b, std::int32_t value,
             std::uint32_t line);

// The same between two points already made.
void addPointEdge(ImportModel& model, std::uint32_t from, std::uint32_t to, std::int32_t value,
                  std::uint32_t line);

// "« Paris »": a name as the messages quote it.
std::string quoted(std::string_view name);

// The line of the edge between two points; nullopt when there is none.
std::optional<std::uint32_t> edgeLine(const ImportModel& model, std::uint32_t a, std::uint32_t b);

// The point that `name` names in any of its spellings; kNoPoint when none.
std::uint32_t pointCalled(const ImportModel& model, const std::string& name);

// The new index of every point: `first` becomes point 1 and `last` the last
// point, every other point keeps its order. Errors go to the model (a name
// that is not a point, with the names nearest to it; the same point for both).
std::vector<std::uint32_t> pointOrder(ImportModel& model, const std::optional<std::string>& first,
                                      const std::optional<std::string>& last);

}  // namespace chemins::importer
