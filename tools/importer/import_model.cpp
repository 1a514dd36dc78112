/*
 * Builds the network in an ImportModel, whose state every function here shares, from names and
 * edges handed over one at a time. A name goes through pointNamed, which checks it, composes it
 * and finds or makes its point; an edge goes through addEdge to addPointEdge, which keeps it or
 * records why not. Problems are pushed to the model's notes or errors and the work goes on, so one
 * run can report several. Once the points are in, pointOrder computes their final numbering
 * without moving anything in the model.
 */
#include "import_model.h"

#include <algorithm>

#include "name_forms.h"

namespace chemins::importer {

namespace {

// Why `name` cannot be a point's name, or nothing.
std::string nameProblem(std::string_view name) {
  if (name.empty()) {
    return "nom vide";
  }
  if (name.size() > kLongestName) {
    return "nom de " + std::to_string(name.size()) + " octets, plus que les " + std::to_string(kLongestName) +
           " que le programme peut lire";
  }
  // The length 3 is given because the set holds a zero byte, at which a plain literal would be cut
  // short.
  if (name.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
    // Quotes only what comes before the offending byte, so that the message itself stays on one
    // line.
    return "le nom " + quoted(name.substr(0, name.find_first_of(std::string_view("\r\n\0", 3)))) +
           "... contient une fin de ligne ou un octet nul : le programme ne le lirait pas entier";
  }
  return {};
}

// One key for a pair whichever way round it is given: the smaller index takes the high 32 bits,
// the larger the low ones. Points 5 and 2, or 2 and 5, both give 2 * 2^32 + 5 = 8589934597.
std::uint64_t pairKey(std::uint32_t a, std::uint32_t b) {
  return (std::uint64_t{std::min(a, b)} << 32) | std::max(a, b);
}

std::string lineText(std::uint32_t line) {
  return line == 0 ? std::string("plus haut") : "ligne " + std::to_string(line);
}

}  // namespace

std::string quoted(std::string_view name) { return "« " + std::string(name) + " »"; }

namespace {

// A new point's name compared, case aside, with those before it.
void noteCase(ImportModel& model, const std::string& name, std::uint32_t point, std::uint32_t line) {
  // try_emplace leaves an existing entry alone, so a third variant is compared with the first
  // point of that folded form, not with the second. `other` is always an earlier point, whose name
  // and line are already stored; `point` itself is not in model.names yet.
  const auto [place, added] = model.folded.try_emplace(folded(name), point);
  if (added) return;
  const std::uint32_t other = place->second;
  model.notes.push_back({line, quoted(name) + " et " + quoted(model.names[other]) + " (" +
                                   lineText(model.lines[other]) +
                                   ") ne diffèrent que par la casse : ce sont deux points"});
}

// The program pads each name with blanks to the width: two names that differ
// only by blanks at their end would print alike. An error, before anything is
// written; true when the name has such a twin.
bool paddedTwin(ImportModel& model, const std::string& name, std::uint32_t point, std::uint32_t line) {
  // "Paris" and "Paris  " share the key "Paris". A name made only of blanks gets the empty key, so
  // one blank and two blanks are twins as well; blanks at the start count as part of the name.
  const std::size_t end = name.find_last_not_of(' ');
  const auto [place, added] =
      model.unpadded.try_emplace(name.substr(0, end == std::string::npos ? 0 : end + 1), point);
  if (added) return false;
  const std::uint32_t other = place->second;
  model.errors.push_back(
      {line, quoted(name) + " et " + quoted(model.names[other]) + " (" + lineText(model.lines[other]) +
                 ") ne diffèrent que par des blancs à la fin : le programme les afficherait "
                 "de même"});
  return true;
}

}  // namespace

std::uint32_t pointNamed(ImportModel& model, std::string_view name, std::uint32_t line) {
  // The usual case, a spelling already met, ends here with no copy, no check and no second note.
  if (const auto known = model.index.find(name); known != model.index.end()) return known->second;
  std::string spelling(name);
  const std::string problem = nameProblem(name);
  if (!problem.empty()) {
    model.errors.push_back({line, problem});
    return kNoPoint;
  }
  // From here the composed form is what is compared and stored; the spelling as given serves only
  // the index and the note.
  std::string normal = composed(name);
  if (const auto same = model.composed.find(normal); same != model.composed.end()) {
    const std::uint32_t point = same->second;
    model.notes.push_back({line, quoted(spelling) + " est " + quoted(model.names[point]) + " (" +
                                     lineText(model.lines[point]) +
                                     ") écrit autrement en Unicode (composé ou décomposé) : un seul point"});
    // Remembers this spelling too, so that its next appearance is found by the first lookup and
    // the note is not repeated.
    model.index.emplace(std::move(spelling), point);
    return point;
  }
  // The new point's index is the size of names before it is added; names and lines must then grow
  // together, since both are read by that index.
  const auto point = static_cast<std::uint32_t>(model.names.size());
  // Must come before anything else is recorded: a refused twin leaves no entry in the other maps
  // that would lead to a point never made.
  if (paddedTwin(model, normal, point, line)) return kNoPoint;
  noteCase(model, normal, point, line);
  model.index.emplace(std::move(spelling), point);
  model.composed.emplace(normal, point);
  // Moved only now, after the maps have taken their copies of the composed name.
  model.names.push_back(std::move(normal));
  model.lines.push_back(line);
  return point;
}

std::optional<std::uint32_t> edgeLine(const ImportModel& model, std::uint32_t a, std::uint32_t b) {
  if (a == kNoPoint || b == kNoPoint) return std::nullopt;
  const auto found = model.firstLine.find(pairKey(a, b));
  return found == model.firstLine.end() ? std::nullopt : std::optional<std::uint32_t>(found->second);
}

// Looks up without creating: a name absent from the input must not become a point just because an
// option mentions it.
std::uint32_t pointCalled(const ImportModel& model, const std::string& name) {
  if (const auto known = model.index.find(name); known != model.index.end()) return known->second;
  const auto same = model.composed.find(composed(name));
  return same == model.composed.end() ? kNoPoint : same->second;
}

void addEdge(ImportModel& model, std::string_view a, std::string_view b, std::int32_t value,
             std::uint32_t line) {
  // Both names are resolved before either result is tested, so two bad names give two errors. A
  // valid name stays a point even when the other is refused or the edge is then dropped.
  const std::uint32_t from = pointNamed(model, a, line);
  const std::uint32_t to = pointNamed(model, b, line);
  if (from != kNoPoint && to != kNoPoint) addPointEdge(model, from, to, value, line);
}

void addPointEdge(ImportModel& model, std::uint32_t from, std::uint32_t to, std::int32_t value,
                  std::uint32_t line) {
  // The edge as the notes name it, made only for a note.
  const auto edge = [&] { return quoted(model.names[from]) + " - " + quoted(model.names[to]); };
  // The value is judged before the ends: a loop of value 2 is an error, not a counted loop. A
  // value of 0 never reaches firstLine, so a later line giving the same pair the value 1 is kept.
  if (value >= 2) {
    model.errors.push_back({line, "valeur " + std::to_string(value) + " pour " + edge() +
                                      " : le programme refuse toute valeur de 2 ou plus"});
  } else if (value == 0) {
    model.notes.push_back({line, "valeur 0 pour " + edge() + " : pas d'arête"});
  } else if (from == to) {
    ++model.loops;
    model.notes.push_back({line, "boucle " + edge() + " ignorée (un point n'est pas relié à lui-même)"});
  } else if (const auto [first, added] = model.firstLine.try_emplace(pairKey(from, to), line); !added) {
    ++model.duplicates;
    model.notes.push_back(
        {line, "arête " + edge() + " en double (déjà " + lineText(first->second) + ") ignorée"});
  } else {
    model.edges.push_back({from, to, value, line});
  }
}

namespace {

std::uint32_t pointOf(ImportModel& model, const std::optional<std::string>& name, const char* option) {
  // An option not given is no error; kNoPoint then means "not chosen", as it also does after an
  // unknown name.
  if (!name) {
    return kNoPoint;
  }
  const std::uint32_t point = pointCalled(model, *name);
  if (point == kNoPoint) {
    const std::vector<std::string> near = nearestNames(model.names, *name, 3);
    std::string offered;
    for (const std::string& one : near) offered += (offered.empty() ? "" : ", ") + quoted(one);
    model.errors.push_back({0, std::string(option) + " " + quoted(*name) + " : aucun point de ce nom" +
                                   (near.empty()       ? ""
                                    : near.size() == 1 ? " ; le plus proche : " + offered
                                                       : " ; les plus proches : " + offered)});
  }
  return point;
}

}  // namespace

std::vector<std::uint32_t> pointOrder(ImportModel& model, const std::optional<std::string>& first,
                                      const std::optional<std::string>& last) {
  const std::uint32_t start = pointOf(model, first, "--depart");
  const std::uint32_t goal = pointOf(model, last, "--arrivee");
  const auto count = static_cast<std::uint32_t>(model.names.size());
  std::vector<std::uint32_t> order(count);
  // With a single point, being both first and last is right, so only larger networks refuse it.
  if (start != kNoPoint && start == goal && count > 1) {
    model.errors.push_back({0, "--depart et --arrivee nomment le même point " + quoted(*first)});
  }
  // Points other than the two chosen ones keep their order, from 1 when a
  // start is chosen.
  std::uint32_t next = start != kNoPoint ? 1 : 0;
  // order[old index] is the new index, both from 0. With 5 points, start 3 and goal 1, points 0, 2
  // and 4 take 1, 2 and 3, which gives {1, 4, 2, 0, 3}.
  for (std::uint32_t point = 0; point < count; ++point) {
    if (point == start) {
      order[point] = 0;
    } else if (point == goal) {
      order[point] = count - 1;
    } else {
      order[point] = next++;
    }
  }
  // Returned even when an error was added, so the caller has to look at model.errors before using
  // it.
  return order;
}

}  // namespace chemins::importer
