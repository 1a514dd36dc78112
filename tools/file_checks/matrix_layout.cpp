/*
 * Looks at the start of matrice.txt for layouts the program would misread and returns a message
 * for each one found: a byte order mark, a row count on the first line, digits run together, or
 * names around the numbers. matrixLayoutLinesOf reads the file and matrixLayoutLines judges the
 * text, which firstLines and tokens cut into views over the caller's buffer. The rest of the file
 * is read just when the first line is a single number, since the row count matters in that case
 * alone.
 */
#include "matrix_layout.h"

#include <cstdio>

#include "platform/platform.h"
#include "run_state.h"

namespace chemins::file_checks {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The carriage return is included so that CRLF line ends do not stick to the last field.
bool isSeparator(char c) { return c == ' ' || c == '\t' || c == ',' || c == ';' || c == '\r'; }

// Digits are checked and never converted, so a long run cannot overflow; a lone sign is no number.
bool isNumber(std::string_view token) {
  if (token.starts_with('-') || token.starts_with('+')) token.remove_prefix(1);
  return !token.empty() && token.find_first_not_of("0123456789") == std::string_view::npos;
}

// The fields of one line, split at blanks, tabs, commas and semicolons.
std::vector<std::string_view> tokens(std::string_view line) {
  std::vector<std::string_view> found;
  for (std::size_t at = 0; at < line.size();) {
    while (at < line.size() && isSeparator(line[at])) ++at;
    std::size_t end = at;
    while (end < line.size() && !isSeparator(line[end])) ++end;
    // False after trailing separators, where no field is left to add.
    if (end > at) found.push_back(line.substr(at, end - at));
    at = end;
  }
  return found;
}

// The first `count` lines, the byte order mark left out.
std::vector<std::string_view> firstLines(std::string_view start, std::size_t count) {
  if (start.starts_with(kByteOrderMark)) start.remove_prefix(kByteOrderMark.size());
  std::vector<std::string_view> lines;
  while (lines.size() < count && !start.empty()) {
    // On a last line without a newline, find gives npos and min brings it back to the end of the
    // text.
    const std::size_t end = std::min(start.find('\n'), start.size());
    lines.push_back(start.substr(0, end));
    start.remove_prefix(std::min(end + 1, start.size()));
  }
  return lines;
}

std::size_t countNumbers(const std::vector<std::string_view>& fields) {
  std::size_t numbers = 0;
  for (const std::string_view field : fields) numbers += isNumber(field) ? 1 : 0;
  return numbers;
}

// Names across the first line, or down the first column of the next lines.
std::string headerLine(const std::vector<std::string_view>& lines, const std::string& folder) {
  const std::vector<std::string_view> first =
      lines.empty() ? std::vector<std::string_view>() : tokens(lines[0]);
  // Names must strictly outnumber numbers: "x 1 2" has two numbers in three fields, 4 < 3 fails,
  // so it is no row of names.
  const bool row = first.size() >= 2 && 2 * countNumbers(first) < first.size();
  std::size_t named = 0;
  for (std::size_t k = 1; k < lines.size(); ++k) {
    const std::vector<std::string_view> fields = tokens(lines[k]);
    named += fields.size() >= 2 && !isNumber(fields[0]) && countNumbers(fields) + 1 == fields.size() ? 1 : 0;
  }
  // At least half of the lines after the first must be a name followed by numbers alone: of five,
  // three are needed, since 2 * 3 >= 5 but 2 * 2 is not.
  const bool column = lines.size() > 1 && 2 * named >= lines.size() - 1;
  if (!row && !column) return {};
  const std::string what = row && column ? "une ligne et une colonne de noms"
                           : row         ? "une première ligne de noms"
                                         : "une première colonne de noms";
  return "matrice.txt:1:1 : " + what +
         ", comme dans un tableur : le programme n'attend que des nombres, et chaque nom lui coûte une case "
         "; "
         "« chemins-importer --format table --force " +
         (folder.empty() ? std::string("matrice.txt") : folder + "/matrice.txt " + folder) +
         " » fait de cette table les deux fichiers du programme";
}

std::string spaced(std::string_view digits) {
  std::string text;
  for (const char digit : digits) {
    if (!text.empty()) text += ' ';
    text += digit;
  }
  return text;
}

}  // namespace

bool firstLineIsOneNumber(std::string_view start) {
  const std::vector<std::string_view> lines = firstLines(start, 1);
  const std::vector<std::string_view> fields =
      lines.empty() ? std::vector<std::string_view>() : tokens(lines[0]);
  return fields.size() == 1 && isNumber(fields[0]);
}

std::vector<std::string> matrixLayoutLines(std::string_view start,
                                           std::optional<std::uint64_t> linesAfterFirst,
                                           const std::string& folder) {
  std::vector<std::string> said;
  if (start.starts_with(kByteOrderMark)) {
    said.push_back(
        "matrice.txt:1:1 : marque d'ordre des octets (EF BB BF) en tête : le programme la lit comme 3 "
        "caractères "
        "parasites et chaque nombre glisse ; enregistrez le fichier sans BOM");
  }
  const std::vector<std::string_view> lines = firstLines(start, 6);
  const std::vector<std::string_view> first =
      lines.empty() ? std::vector<std::string_view>() : tokens(lines[0]);
  const bool oneNumber = first.size() == 1 && isNumber(first[0]);
  // Compared as text, so "03" does not match three lines. Tested before the digits below, so that
  // "10" ahead of ten rows is taken as their count and not as a 1 and a 0.
  if (oneNumber && linesAfterFirst && std::to_string(*linesAfterFirst) == first[0]) {
    said.push_back(
        "matrice.txt:1:1 : la première ligne ne contient que " + std::string(first[0]) +
        ", le nombre des lignes qui suivent : la taille se tape en réponse à la première question, "
        "et le programme lirait ce nombre comme la première case ; supprimez cette ligne");
  } else if (oneNumber && first[0].size() > 1 && first[0].find_first_not_of("01") == std::string_view::npos) {
    said.push_back(
        "matrice.txt:1:1 : « " + std::string(first[0]) +
        " » : des chiffres sans séparateur, que le programme lit comme un seul nombre ; séparez-les "
        "par des blancs : « " +
        spaced(first[0]) + " »");
  }
  const std::string header = headerLine(lines, folder);
  if (!header.empty()) said.push_back(header);
  return said;
}

std::vector<std::string> matrixLayoutLinesOf(const std::string& folder) {
  const FileHandle file(
      platform::openFile(folder.empty() ? std::string("matrice.txt") : folder + "/matrice.txt", "rb"));
  if (!file) return {};
  std::string start(kLayoutBytes, '\0');
  // Cut to the bytes really read, or a short file would end in null characters.
  start.resize(std::fread(start.data(), 1, start.size(), file.get()));
  if (!firstLineIsOneNumber(start)) return matrixLayoutLines(start, std::nullopt, folder);
  // Lines holding something after the first: the start, then the rest of the file.
  std::uint64_t lines = 0;
  // These flags outlive a chunk, so a line split between two reads is still counted once.
  bool inLine = false;
  bool filled = false;
  bool first = true;
  std::string chunk = start;
  do {
    for (const char c : chunk) {
      if (c == '\n') {
        lines += !first && filled ? 1 : 0;
        first = inLine = filled = false;
      } else {
        inLine = true;
        filled = filled || !isSeparator(c);
      }
    }
    chunk.resize(kLayoutBytes);
    // A read of zero bytes empties the chunk and ends the loop.
    chunk.resize(std::fread(chunk.data(), 1, chunk.size(), file.get()));
  } while (!chunk.empty());
  // Counts a last line that has no newline: in "2\n0 1\n1 0" the loop counts one row and this adds
  // the second. After a final newline the flags are already cleared, so nothing is counted twice.
  lines += !first && inLine && filled ? 1 : 0;
  return matrixLayoutLines(start, lines, folder);
}

}  // namespace chemins::file_checks
