// The words of the names problems: each says what is wrong and which name the
// program will print instead, read through its own lookup.
#include <string>

#include "companion.h"
#include "names_problems.h"
#include "utf8.h"

namespace chemins::companion {

namespace {

// `point` counts from 0. An empty name is said in words, as nothing would show between the
// quotation marks.
std::string nameText(RunState& names, std::int32_t point) {
  const std::string name = nameOf(names, point);
  return name.empty() ? std::string("un nom vide") : quotedName(name);
}

// For a width of 20, it asks for lines of 23 bytes: 21 characters, then CR LF.
std::string pitchText(const RunState& names) {
  const std::int32_t width = names.nameWidth;
  return "largeur " + std::to_string(width) + " : chaque ligne doit faire " + std::to_string(width + 3) +
         " octets, " + std::to_string(width + 1) + " caractères puis CR LF";
}

// Words the same unusable width by where it came from, since the user corrects a file and an
// option differently.
std::string badWidthText(const RunState& names, WidthOrigin origin) {
  const std::string empty = " : le programme affichera des noms vides";
  switch (origin) {
    case WidthOrigin::EmptyFile:
      return "fichier vide" + empty;
    case WidthOrigin::FirstLine:
      // A line holds width + 1 characters, so an empty first line gives a negative width, and one
      // of 1000 characters gives 999, one over the limit.
      return names.nameWidth < 0
                 ? "première ligne vide, la largeur ne peut pas en être tirée (donnez-la avec "
                   "--largeur)" +
                       empty
                 : "première ligne de plus de 999 caractères, la largeur dépasse 998" + empty;
    case WidthOrigin::Option:
      break;
  }
  // Reached for a width given as an option, where the number itself is worth repeating.
  return "largeur " + std::to_string(names.nameWidth) + " hors de 0 à 998" + empty;
}

std::string misplacedText(const NamesProblem& problem, RunState& names) {
  const std::string point = "point " + std::to_string(problem.point + 1);
  const std::string where = problem.readAt.line == 0 ? std::string("au-delà de la fin du fichier")
                                                     : "à partir de " + placeText(problem.readAt);
  // When the point's line was found, the message stands at that line and names the reading place;
  // otherwise it stands at the reading place itself, so `where` is not used.
  const std::string said =
      problem.lineFound
          ? "le nom du " + point + " commence ici, mais le programme le lit " + where
          : "le programme lit ici le nom du " + point + ", mais la ligne de ce point commence plus loin";
  return said + " (" + pitchText(names) + ") : il lira " + nameText(names, problem.point);
}

// One message covers every point from the first without a line to the last: with 10 points and
// `problem.point` at 7, it says "les points 8 à 10"; at 9, "le point 10".
std::string missingText(const NamesProblem& problem, RunState& names) {
  const std::int32_t first = problem.point + 1;
  const std::string points = first == names.size
                                 ? "le point " + std::to_string(first)
                                 : "les points " + std::to_string(first) + " à " + std::to_string(names.size);
  const std::string name = nameOf(names, problem.point);
  // Only the first of these points is looked up. An empty name there is said of the whole range,
  // but a name that is read, from bytes meant for something else, is said of that point alone.
  const std::string said =
      name.empty() ? "le programme affichera un nom vide pour " + points
                   : "le programme lira " + quotedName(name) + " pour le point " + std::to_string(first);
  return countOf(problem.names, "nom", "noms") + " pour " + std::to_string(names.size) + " points : " + said;
}

std::string problemText(const NamesProblem& problem, RunState& names, WidthOrigin origin) {
  switch (problem.kind) {
    case NamesProblemKind::BadWidth:
      return badWidthText(names, origin);
    case NamesProblemKind::Misplaced:
      return misplacedText(problem, names);
    case NamesProblemKind::Missing:
      return missingText(problem, names);
  }
  // A kind added to the enumeration needs its own case above, or its line would end after the
  // place with no message.
  return {};
}

}  // namespace

std::string quotedName(std::string_view name) {
  // One final line feed is taken off and told in words after the closing mark; any other stays in
  // the body, for utf8::displayed() to write out.
  const bool lineFeedAtEnd = !name.empty() && name.back() == '\n';
  const std::string_view body = lineFeedAtEnd ? name.substr(0, name.size() - 1) : name;
  return "« " + utf8::displayed(body) + " »" + (lineFeedAtEnd ? " suivi d'un saut de ligne" : "");
}

std::vector<std::string> namesProblemLines(const NamesFindings& findings, RunState& names,
                                           WidthOrigin origin) {
  std::vector<std::string> lines;
  for (const NamesProblem& problem : findings.shown) {
    lines.push_back("texte.txt:" + placeText(problem.place) + ": " + problemText(problem, names, origin));
  }
  // `problems` counts those shown too, so with 12 counted and 10 shown the last line speaks of 2.
  if (findings.problems > findings.shown.size()) {
    lines.push_back("texte.txt: " + countOf(findings.problems - findings.shown.size(),
                                            "autre problème non affiché", "autres problèmes non affichés"));
  }
  return lines;
}

}  // namespace chemins::companion
