// The words of the names problems: each says what is wrong and which name the
// program will print instead, read through its own lookup.
#include <string>

#include "names_problems.h"
#include "program_files.h"
#include "utf8.h"

namespace chemins::file_checks {

namespace {

// Reads the name through nameOf, so the text shows what the program's lookup gives. An empty name
// gets words, since a pair of empty quotes would say little.
std::string nameText(RunState& names, std::int32_t point) {
  const std::string name = nameOf(names, point);
  return name.empty() ? std::string("un nom vide") : quotedName(name);
}

// The expected layout in bytes: width 8 gives lines of 11 bytes, 9 of name and then CR LF. These
// are the same width + 3 and width + 1 that examineNames uses to place and measure records, so the
// two must change together.
std::string pitchText(const RunState& names) {
  const std::int32_t width = names.nameWidth;
  const auto bytes = static_cast<std::uint64_t>(width);
  return "largeur " + std::to_string(width) + " : chaque ligne doit faire " +
         countOf(bytes + 3, "octet", "octets") + ", " + countOf(bytes + 1, "octet", "octets") +
         " de nom puis CR LF";
}

// Replaces every other message: examineNames stops at a width it cannot use, so no record has been
// looked at.
std::string badWidthText(const RunState& names, WidthOrigin origin) {
  const std::string empty = " : le programme affichera des noms vides";
  switch (origin) {
    case WidthOrigin::EmptyFile:
      return "fichier vide" + empty;
    case WidthOrigin::FirstLine:
      // A width drawn from the first line is its length minus 1, so an empty line gives -1 and a
      // line of 1000 bytes gives 999. The sign alone tells the two cases apart.
      return names.nameWidth < 0
                 ? "première ligne vide, la largeur ne peut pas en être tirée (donnez-la avec "
                   "--largeur)" +
                       empty
                 : "première ligne de plus de 999 caractères, la largeur dépasse 998" + empty;
    // A width given by the user falls to the general sentence below, which quotes the number
    // itself.
    case WidthOrigin::Option:
      break;
  }
  return "largeur " + std::to_string(names.nameWidth) + " hors de 0 à 998" + empty;
}

// With lineFound, the place printed before the message is where the point's line begins; without
// it, it is where the program reads. "ici" therefore changes meaning between the two sentences.
// For width 8 and lines of 10 bytes in all, point 3 begins at byte 20 but is read at byte 22,
// hence "3:1" and "à partir de 3:3".
std::string misplacedText(const NamesProblem& problem, RunState& names) {
  const std::string point = "point " + std::to_string(problem.point + 1);
  const std::string where = problem.readAt.line == 0 ? std::string("au-delà de la fin du fichier")
                                                     : "à partir de " + placeText(problem.readAt);
  const std::string said =
      problem.lineFound
          ? "le nom du " + point + " commence ici, mais le programme le lit " + where
          : "le programme lit ici le nom du " + point + ", mais la ligne de ce point commence plus loin";
  return said + " (" + pitchText(names) + ") : il lira " + nameText(names, problem.point);
}

// One problem stands for every point from the first without a line, as examineNames stops there.
// With 3 lines for 5 points, problem.point is 3 and the text names points 4 to 5.
std::string missingText(const NamesProblem& problem, RunState& names) {
  const std::int32_t first = problem.point + 1;
  const std::string points = first == names.size
                                 ? "le point " + std::to_string(first)
                                 : "les points " + std::to_string(first) + " à " + std::to_string(names.size);
  const std::string name = nameOf(names, problem.point);
  // A name can still come back when earlier lines are long enough to cover this record's offset.
  // It is quoted for the first missing point alone, the only one looked up.
  const std::string said =
      name.empty() ? "le programme affichera un nom vide pour " + points
                   : "le programme lira " + quotedName(name) + " pour le point " + std::to_string(first);
  return countOf(problem.names, "nom", "noms") + " pour " +
         countOf(static_cast<std::uint64_t>(names.size), "point", "points") + " : " + said;
}

// A record that begins its own line but does not give its name whole.
std::string cutText(const NamesProblem& problem, RunState& names) {
  const std::string point = "point " + std::to_string(problem.point + 1);
  const std::string taken = countOf(static_cast<std::uint64_t>(names.nameWidth) + 1, "octet", "octets");
  const std::string name = nameText(names, problem.point);
  switch (problem.kind) {
    case NamesProblemKind::ZeroByte:
      return "un octet nul dans le nom du " + point + " : le programme s'y arrête et lira " + name;
    case NamesProblemKind::LongLine:
      // A count of 0 means the line's end was not in the bytes examined, so only a lower bound can
      // be stated.
      return "la ligne du " + point + " fait " +
             (problem.bytes == 0 ? "plus de " + taken : countOf(problem.bytes, "octet", "octets")) +
             ", le programme n'en lit que " + taken + " (" + pitchText(names) + ") : il lira " + name +
             ", sans la suite";
    // Leaves ShortLastLine, worded after the switch; problemText sends no other kind here.
    default:
      break;
  }
  return "la dernière ligne fait " + countOf(problem.bytes, "octet", "octets") + " au lieu de " + taken +
         " (" + pitchText(names) + ") : le programme lira " + name;
}

std::string problemText(const NamesProblem& problem, RunState& names, WidthOrigin origin) {
  switch (problem.kind) {
    case NamesProblemKind::BadWidth:
      return badWidthText(names, origin);
    case NamesProblemKind::Misplaced:
      return misplacedText(problem, names);
    case NamesProblemKind::Missing:
      return missingText(problem, names);
    case NamesProblemKind::LongLine:
    case NamesProblemKind::ZeroByte:
    case NamesProblemKind::ShortLastLine:
      return cutText(problem, names);
  }
  // Reached only by a value outside the enumeration; each listed kind returns above.
  return {};
}

}  // namespace

// A final line feed is taken out of the quotes and told in words: "abc" and a line feed give « abc
// » suivi d'un saut de ligne. Line feeds elsewhere stay in the body, for utf8::displayed to write
// out.
std::string quotedName(std::string_view name) {
  const bool lineFeedAtEnd = !name.empty() && name.back() == '\n';
  const std::string_view body = lineFeedAtEnd ? name.substr(0, name.size() - 1) : name;
  return "« " + utf8::displayed(body) + " »" + (lineFeedAtEnd ? " suivi d'un saut de ligne" : "");
}

std::vector<std::string> namesWritingLines(const NamesWriting& writing, const std::string& folder) {
  std::vector<std::string> lines;
  // An empty folder means the current one, but the option still needs an argument, so "." is
  // written.
  const std::string rewrite =
      "chemins-importer --depuis " + (folder.empty() ? std::string(".") : folder) + " --force";
  // Tested apart from the encoding, as a mark can come with any of them. A first line of 12 bytes,
  // mark included, gives width 11 where its 9 bytes of name call for 8.
  if (writing.byteOrderMark) {
    lines.push_back(
        "texte.txt:1:1 : marque d'ordre des octets (EF BB BF) en tête : le programme la lit comme 3 octets "
        "du "
        "premier nom, et la largeur tirée de la première ligne compte 3 de trop ; enregistrez le fichier en "
        "UTF-8 sans BOM");
  }
  // widthByBytes is the longest name in bytes, trailing spaces left out, minus 1: a longest name
  // of 8 bytes gives width 7.
  if (writing.encoding == NamesEncoding::Utf8ByCharacters) {
    lines.push_back(
        "texte.txt : noms en UTF-8 complétés en caractères, pas en octets (une lettre accentuée "
        "compte 2 octets, le programme lit des octets) : complétés en octets, ils iraient avec la "
        "largeur " +
        std::to_string(writing.widthByBytes) + " ; « " + rewrite + " » les réécrit ainsi");
  } else if (writing.encoding == NamesEncoding::NotUtf8) {
    lines.push_back(
        "texte.txt : noms qui ne sont pas en UTF-8 (Latin-1 ou CP1252 ?) : un terminal UTF-8 ne "
        "les affichera pas tels qu'écrits ; pour les convertir : « iconv -f CP1252 -t UTF-8 "
        "texte.txt > noms.txt && mv noms.txt texte.txt », puis « " +
        rewrite + " » pour les compléter en octets");
  }
  return lines;
}

std::vector<std::string> namesProblemLines(const NamesFindings& findings, RunState& names,
                                           WidthOrigin origin) {
  std::vector<std::string> lines;
  for (const NamesProblem& problem : findings.shown) {
    lines.push_back("texte.txt:" + placeText(problem.place) + " : " + problemText(problem, names, origin));
  }
  // The total is never below the number shown, since keep counts each problem before storing it,
  // so the unsigned subtraction cannot wrap. With 25 problems, 20 lines are followed by one for
  // the other 5.
  if (findings.problems > findings.shown.size()) {
    lines.push_back("texte.txt : " + countOf(findings.problems - findings.shown.size(),
                                             "autre problème non affiché", "autres problèmes non affichés"));
  }
  return lines;
}

}  // namespace chemins::file_checks
