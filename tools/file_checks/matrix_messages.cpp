// The words of the matrix problems: each says what is wrong, in points and
// lines, and what the program will do with it.
#include <algorithm>
#include <string>
#include <vector>

#include "matrix_problems.h"
#include "utf8.h"

namespace chemins::file_checks {

namespace {

// The point whose line gives the entry, and the point the entry is about.
struct Points {
  std::uint64_t from;
  std::uint64_t to;
};

// Cells are numbered from 0, row by row, while points are numbered from 1: for n = 4, cell 6 is
// the entry that point 2 gives for point 3. Division by n is fine here because a matrix of size 0
// has no cell and so no problem to describe.
Points pointsOf(std::uint64_t cell, std::uint64_t n) { return {cell / n + 1, cell % n + 1}; }

std::string point(std::uint64_t number) { return "le point " + std::to_string(number); }

// A byte as it can be shown in UTF-8 text: itself when printable ASCII.
std::string characterText(int character) {
  // Space and control characters would not show between the quotes, and a byte of 0x80 or more is
  // only part of a UTF-8 sequence, which would break the text if copied alone; those are written
  // in hexadecimal instead.
  if (character > 0x20 && character < 0x7F) {
    return std::string("caractère « ") + static_cast<char>(character) + " »";
  }
  return "octet 0x" + utf8::hexDigits(static_cast<unsigned char>(character));
}

// A stray still uses up a cell, which the scan compares as 0, so the cell names the link that is
// lost: for n = 3, cell 5 is the link from point 2 to point 3.
std::string strayText(const MatrixProblem& problem, std::uint64_t n) {
  const Points points = pointsOf(problem.cell, n);
  const std::string what =
      problem.kind == ProblemKind::LoneSign
          ? std::string("signe « ") + static_cast<char>(problem.character) + " » sans chiffre"
          : characterText(problem.character) + " à la place d'un nombre";
  return what + " : le programme laisse à 0 le lien du point " + std::to_string(points.from) +
         " vers le point " + std::to_string(points.to) + " et décale d'une case chacun des nombres suivants";
}

// The conversion saturates, so the value here is one of the two 32-bit extremes and not the number
// written in the file.
std::string overflowText(const MatrixProblem& problem, std::uint64_t n) {
  const Points points = pointsOf(problem.cell, n);
  std::string text = "nombre au-delà de 32 bits : le programme le lit comme " + std::to_string(problem.value);
  // The diagonal is tested first because any overflow there is refused, even a negative one, which
  // the last return would call accepted. The order matches how checkValue sets `refused`.
  if (points.from == points.to) {
    return text + ", sur la diagonale (" + point(points.from) + " avec lui-même), et refusera la matrice";
  }
  if (problem.value >= 2) {
    return text + ", une valeur de 2 ou plus, et refusera la matrice";
  }
  return text + ", une valeur négative, qu'il admet";
}

std::string valueText(const MatrixProblem& problem, std::uint64_t n) {
  const Points points = pointsOf(problem.cell, n);
  // A value of 2 or more on the diagonal is recorded as Diagonal, not TwoOrMore, so this branch
  // serves every nonzero diagonal value.
  if (problem.kind == ProblemKind::Diagonal) {
    return point(points.from) + " est relié à lui-même (valeur " + std::to_string(problem.value) +
           ") : la diagonale doit être nulle, le programme refusera la matrice";
  }
  return "valeur " + std::to_string(problem.value) + " entre " + point(points.from) + " et " +
         point(points.to) +
         " : le programme refusera la matrice, qui ne doit contenir aucune valeur de 2 ou plus";
}

// The problem is recorded at the pair's entry above the diagonal, the first one read; the other
// value and place belong to its mirror, further down the file. Hence the text starts from the
// first point and gives the mirror's place in brackets.
std::string pairText(const MatrixProblem& problem, std::uint64_t n) {
  const Points points = pointsOf(problem.cell, n);
  return point(points.from) + " donne " + std::to_string(problem.value) + " pour " + point(points.to) +
         ", mais " + point(points.to) + " donne " + std::to_string(problem.otherValue) + " pour " +
         point(points.from) + " (en " + placeText(problem.otherPlace) +
         ") : le programme refusera la matrice, qui doit être symétrique";
}

// Numbers too many on the last line that the program reads are never read;
// elsewhere they push every later number further on, as too few pull them back.
std::string lineCountText(const MatrixProblem& problem, std::uint64_t n) {
  const bool tooMany = problem.count > n;
  // The counts are unsigned, so the smaller is always taken from the larger; the other way round
  // would wrap to a huge shift.
  const std::uint64_t shift = tooMany ? problem.count - n : n - problem.count;
  const std::string said = "avertissement : la ligne " + std::to_string(problem.line) + " contient " +
                           countOf(problem.count, "nombre", "nombres") + " au lieu de " + std::to_string(n);
  // When there are too many numbers, the cell is that of the first extra one. For n = 3, four
  // numbers on the last line put it at cell 9, past the last cell read (8), so nothing moves; on
  // the second line it is cell 6, and all that follows comes one cell later.
  if (tooMany && problem.cell >= n * n) {
    return said + (n == 1 ? std::string(" : le programme ne lit que le premier")
                          : " : le programme ne lit pas ceux qui dépassent les " + std::to_string(n * n) +
                                " nombres");
  }
  return said + " : le programme ne suit pas les lignes, les nombres suivants arrivent donc " +
         countOf(shift, "case", "cases") + (tooMany ? " plus tard" : " plus tôt");
}

std::string problemText(const MatrixProblem& problem, std::uint64_t n) {
  switch (problem.kind) {
    case ProblemKind::StrayCharacter:
    case ProblemKind::LoneSign:
      return strayText(problem, n);
    case ProblemKind::Overflow:
      return overflowText(problem, n);
    case ProblemKind::Diagonal:
    case ProblemKind::TwoOrMore:
      return valueText(problem, n);
    case ProblemKind::Asymmetric:
      return pairText(problem, n);
    case ProblemKind::LineCount:
      return lineCountText(problem, n);
  }
  // Reached only by a value outside the enumeration, since each kind listed above returns its own
  // text.
  return {};
}

std::string hiddenText(const MatrixFindings& findings) {
  std::uint64_t shownWarnings = 0;
  for (const MatrixProblem& problem : findings.shown) {
    shownWarnings += problem.kind == ProblemKind::LineCount ? 1 : 0;
  }
  // A shortage of numbers counts as an error but has no place and is never in `shown`, so it is
  // taken out before comparing. With 13 errors including the shortage, 2 warnings and 10 problems
  // shown, 14 are located and 4 hidden.
  const std::uint64_t located = findings.errors - (findings.shortOfNumbers ? 1 : 0) + findings.warnings;
  // Must be called only when more problems are located than shown, as problemLines checks;
  // otherwise this unsigned difference would be 0 or wrap.
  const std::uint64_t hidden = located - findings.shown.size();
  const std::uint64_t hiddenWarnings = findings.warnings - shownWarnings;
  std::string text =
      "matrice.txt : " + countOf(hidden, "autre problème non affiché", "autres problèmes non affichés");
  if (hiddenWarnings > 0) {
    text += ", dont " + countOf(hiddenWarnings, "avertissement", "avertissements");
  }
  return text;
}

std::string shortfallText(const MatrixFindings& findings, std::int32_t size) {
  std::string text = "matrice.txt : " + countOf(findings.numbers, "nombre", "nombres");
  // Strays are named apart from the numbers because they fill cells too: 7 numbers and 1 stray for
  // size 3 leave one cell of the 9 empty, not two.
  if (findings.strays > 0) {
    text += " et " + countOf(findings.strays, "caractère", "caractères") + " à la place d'un nombre";
  }
  return text + ", il en faut " + std::to_string(findings.needed) + " (taille " + std::to_string(size) +
         ") : le programme refusera la matrice";
}

// Where the numbers start to land in other cells than the line says: the
// first line with another count of numbers than the size, unless its extra
// numbers are never read; or, when whole lines are missing, the start.
struct Shift {
  bool found = false;
  std::size_t cause = 0;   // the index of the line count among the shown problems; npos: missing lines
  std::uint64_t cell = 0;  // the first cell it moves
};

Shift shiftOf(const MatrixFindings& findings, std::uint64_t n) {
  for (std::size_t k = 0; k < findings.shown.size(); ++k) {
    const MatrixProblem& problem = findings.shown[k];
    // The shown problems are sorted by cell, so the first line count that passes is the earliest
    // cause. One whose extra numbers lie past the last cell is skipped, as it moves nothing.
    if (problem.kind == ProblemKind::LineCount && !(problem.count > n && problem.cell >= n * n)) {
      return {true, k, problem.cell};
    }
  }
  const std::uint64_t missing = findings.needed - findings.numbers - findings.strays;
  // Whole lines are assumed missing only when the gap is a multiple of n: for n = 4, 12 numbers
  // leave one line missing, but 10 leave 6 cells, which says nothing. A stray blurs the count, and
  // with n = 1 any gap would pass.
  if (findings.shortOfNumbers && findings.strays == 0 && n > 1 && missing % n == 0) {
    // Starting at cell 0 makes every pair, diagonal or too-large value a symptom, since where the
    // missing line stood is not known.
    return {true, std::string::npos, 0};
  }
  return {};
}

// A problem the shift brings: a value or a pair whose later cell it moved.
bool followsFrom(const MatrixProblem& problem, const Shift& shift) {
  // A pair is spoiled as soon as its later entry moves. For n = 4 and a shift from cell 5, the
  // pair in cells 3 and 12 follows from it although it is reported at cell 3, while the pair in
  // cells 1 and 4 does not.
  const std::uint64_t later =
      problem.kind == ProblemKind::Asymmetric ? std::max(problem.cell, problem.otherCell) : problem.cell;
  // Strays, lone signs and overflows are wrong wherever they land, so they keep their own lines.
  const bool symptom = problem.kind == ProblemKind::Asymmetric || problem.kind == ProblemKind::Diagonal ||
                       problem.kind == ProblemKind::TwoOrMore;
  return shift.found && symptom && later >= shift.cell;
}

// The symptoms in one line: how many of each kind, and where the first stands.
std::string symptomsText(const std::vector<const MatrixProblem*>& symptoms) {
  std::uint64_t pairs = 0;
  std::uint64_t diagonal = 0;
  for (const MatrixProblem* problem : symptoms) {
    pairs += problem->kind == ProblemKind::Asymmetric ? 1 : 0;
    diagonal += problem->kind == ProblemKind::Diagonal ? 1 : 0;
  }
  // The remainder is right only because followsFrom lets through just three kinds.
  const std::uint64_t values = symptoms.size() - pairs - diagonal;
  std::vector<std::string> kinds;
  if (pairs > 0) kinds.push_back(countOf(pairs, "paire non symétrique", "paires non symétriques"));
  if (diagonal > 0) kinds.push_back(countOf(diagonal, "valeur sur la diagonale", "valeurs sur la diagonale"));
  if (values > 0) kinds.push_back(countOf(values, "valeur de 2 ou plus", "valeurs de 2 ou plus"));
  std::string list;
  for (const std::string& kind : kinds) list += (list.empty() ? "" : ", ") + kind;
  // The list must not be empty; its front is the earliest symptom, as the order of `shown` is
  // kept.
  return "matrice.txt:" + placeText(symptoms.front()->place) + " : " +
         countOf(symptoms.size(), "problème découle", "problèmes découlent") + " de ce décalage (" + list +
         ") : ils disparaîtront avec lui";
}

std::string missingLinesText(const MatrixFindings& findings, std::uint64_t n) {
  // The division is exact: shiftOf chose this case only with no strays and a gap that is a
  // multiple of n.
  const std::uint64_t lines = (findings.needed - findings.numbers) / n;
  return "matrice.txt : il manque " + countOf(lines, "ligne entière", "lignes entières") + " de " +
         countOf(n, "nombre", "nombres") +
         " : à partir de la ligne manquante, chaque ligne est lue à la place de la "
         "précédente, et les problèmes qui suivent en découlent";
}

// The shown problems in order, the shift's cause said as such and its
// symptoms gathered in one line right after it.
void shiftedLines(const MatrixFindings& findings, const Shift& shift, std::uint64_t n,
                  std::vector<std::string>& lines) {
  // These point into findings.shown, which stays unchanged while they are used.
  std::vector<const MatrixProblem*> symptoms;
  for (const MatrixProblem& problem : findings.shown) {
    if (followsFrom(problem, shift)) symptoms.push_back(&problem);
  }
  std::size_t symptomsAt = 0;
  if (shift.cause == std::string::npos) lines.push_back(missingLinesText(findings, n));
  // With missing lines, the summary goes just after their message. With a line count as cause,
  // this is replaced once the loop meets it, which it always does, a line count never being a
  // symptom.
  symptomsAt = lines.size();
  for (std::size_t k = 0; k < findings.shown.size(); ++k) {
    const MatrixProblem& problem = findings.shown[k];
    if (followsFrom(problem, shift)) continue;
    std::string text = "matrice.txt:" + placeText(problem.place) + " : " + problemText(problem, n);
    if (k == shift.cause) {
      text += " : à partir d'ici chaque nombre est décalé, et les problèmes qui suivent en découlent";
      // The cause is pushed just below, so the slot after it is one further: with one line already
      // written, the cause takes index 1 and the summary index 2.
      symptomsAt = lines.size() + 1;
    }
    lines.push_back(text);
  }
  if (!symptoms.empty()) {
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(symptomsAt), symptomsText(symptoms));
  }
}

}  // namespace

std::string placeText(const Place& place) {
  return std::to_string(place.line) + ":" + std::to_string(place.column);
}

// French uses the singular for 0 as well as for 1: "0 nombre", "1 nombre", "2 nombres".
std::string countOf(std::uint64_t count, const char* singular, const char* plural) {
  return std::to_string(count) + " " + (count <= 1 ? singular : plural);
}

// The size must be the one the findings were located with, since cells are turned back into points
// by dividing by it. Located problems come first, then the count of hidden ones, then the
// shortage, which has no place in the file.
std::vector<std::string> problemLines(const MatrixFindings& findings, std::int32_t size) {
  const auto n = static_cast<std::uint64_t>(size);
  std::vector<std::string> lines;
  const Shift shift = shiftOf(findings, n);
  if (shift.found) {
    shiftedLines(findings, shift, n, lines);
  } else {
    for (const MatrixProblem& problem : findings.shown) {
      lines.push_back("matrice.txt:" + placeText(problem.place) + " : " + problemText(problem, n));
    }
  }
  // The same count as in hiddenText, tested here so that its subtraction cannot wrap. Symptoms
  // gathered into one line still count as shown.
  if (findings.errors - (findings.shortOfNumbers ? 1 : 0) + findings.warnings > findings.shown.size()) {
    lines.push_back(hiddenText(findings));
  }
  if (findings.shortOfNumbers) {
    lines.push_back(shortfallText(findings, size));
  }
  return lines;
}

}  // namespace chemins::file_checks
