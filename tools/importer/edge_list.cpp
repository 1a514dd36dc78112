/*
 * Reads networks written as lines of separated fields into an ImportModel. splitEdgeList does the
 * cutting for the three readers, with one Scanner whose separator is decided by the first line
 * that is not skipped. readEdgeList then settles which columns count and whether the first line is
 * a header before it takes the lines one by one; readAdjacencyList links a line's first name to
 * those after it; readTable expects a square, symmetric table with names. Malformed input is not
 * thrown but recorded in model.errors with a line number, 0 standing for the text or the options
 * as a whole.
 */
#include "edge_list.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <utility>

#include "matrix_problems.h"

namespace chemins::importer {

namespace {

// The UTF-8 byte order mark. Left in place it would become part of the first name of the file.
constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Reads the text one line at a time, a quoted field possibly running over
// several; `line` is the line `at` stands on.
struct Scanner {
  std::string_view text;
  std::size_t at = 0;
  std::uint32_t line = 1;
  // A space stands for any run of spaces and tabs; any other value is that one character, and two
  // in a row enclose an empty field.
  char separator = ' ';

  bool atEnd() const { return at >= text.size(); }
  char peek() const { return text[at]; }
  // A carriage return ends a line only just before a line feed; elsewhere it is part of the field.
  bool atLineEnd() const {
    return atEnd() || peek() == '\n' || (peek() == '\r' && at + 1 < text.size() && text[at + 1] == '\n');
  }
  bool isSeparator(char c) const { return separator == ' ' ? isBlank(c) : c == separator; }
  // When tabs separate, they are not skipped, or the empty field between two tabs would vanish and
  // the later columns shift left.
  void skipBlanks() {
    while (!atEnd() && isBlank(peek()) && !(separator == '\t' && peek() == '\t')) ++at;
  }
  // The one place that counts lines: code that may pass a line feed must go through here, or the
  // line numbers in messages drift.
  void take() {
    line += peek() == '\n' ? 1 : 0;
    ++at;
  }
  void nextLine() {
    while (!atEnd() && peek() != '\n') ++at;
    if (!atEnd()) take();
  }
};

// The separator of the first line that holds fields, a quoted part skipped.
char separatorOf(std::string_view text) {
  bool quoted = false;
  // Separators inside braces do not count: `a b {'x': 1, 'y': 2}` is split on blanks, not on
  // commas.
  std::uint32_t braces = 0;
  bool seen[3] = {false, false, false};
  for (std::size_t at = 0; at < text.size() && (quoted || text[at] != '\n'); ++at) {
    quoted = text[at] == '"' && braces == 0 ? !quoted : quoted;
    braces += !quoted && text[at] == '{' ? 1u : 0u;
    braces -= !quoted && text[at] == '}' && braces > 0 ? 1u : 0u;
    if (!quoted && braces == 0) {
      seen[0] = seen[0] || text[at] == ';';
      seen[1] = seen[1] || text[at] == '\t';
      seen[2] = seen[2] || text[at] == ',';
    }
  }
  // A fixed order, whatever comes first in the line: `a;b;1,5` is split on semicolons and `Le
  // Mans,Tours` on commas. Blanks separate only when nothing else does.
  return seen[0] ? ';' : seen[1] ? '\t' : seen[2] ? ',' : ' ';
}

// A line to skip: blank, or a comment.
bool skippable(const Scanner& scan) {
  // Looks ahead on a copy of the place, so the scanner has not moved when the line turns out to
  // hold fields. A first name starting with # has to be quoted, or its line is a comment.
  std::size_t at = scan.at;
  while (at < scan.text.size() && (isBlank(scan.text[at]) || scan.text[at] == '\r')) ++at;
  return at >= scan.text.size() || scan.text[at] == '\n' || scan.text[at] == '#';
}

// A quoted field, from its opening quote; false when the file ends inside.
bool quotedField(Scanner& scan, std::string& field) {
  ++scan.at;
  while (!scan.atEnd()) {
    // A quote closes the field unless another follows at once; a pair stands for one quote, so
    // `"a""b"` gives `a"b`.
    if (scan.peek() == '"' && (scan.at + 1 >= scan.text.size() || scan.text[scan.at + 1] != '"')) {
      ++scan.at;
      return true;
    }
    scan.at += scan.peek() == '"' ? 1 : 0;
    field.push_back(scan.peek());
    // take() and not a plain step, since a quoted field may hold line feeds.
    scan.take();
  }
  return false;
}

// A dictionary of attributes as NetworkX writes one, `{'weight': 3}`: one
// field up to its closing brace, whatever separators it holds.
void braceField(Scanner& scan, std::string& field) {
  // The caller stands on a {, so the first turn makes the depth 1 and the loop leaves as soon as
  // it is back to 0; the unsigned count cannot go below. `{'a': {'b': 1}}` ends at the second }.
  // An unclosed brace ends with the line.
  std::uint32_t depth = 0;
  while (!scan.atLineEnd()) {
    depth += scan.peek() == '{' ? 1u : 0u;
    depth -= scan.peek() == '}' ? 1u : 0u;
    field.push_back(scan.peek());
    ++scan.at;
    if (depth == 0) break;
  }
}

void plainField(Scanner& scan, std::string& field) {
  if (!scan.atEnd() && scan.peek() == '{') braceField(scan, field);
  // Whatever follows a closing brace up to the separator is joined to the same field. Blanks
  // before a separator are then trimmed, so `Paris ;Lyon` gives Paris, along with a carriage
  // return that ends the text without a line feed.
  const std::size_t start = scan.at;
  while (!scan.atLineEnd() && !scan.isSeparator(scan.peek())) ++scan.at;
  field.append(scan.text.substr(start, scan.at - start));
  while (!field.empty() && (isBlank(field.back()) || field.back() == '\r')) field.pop_back();
}

// One field and what ends it; an error text when the field is malformed.
std::string field(Scanner& scan, std::string& out) {
  scan.skipBlanks();
  if (!scan.atEnd() && scan.peek() == '"') {
    const std::uint32_t start = scan.line;
    if (!quotedField(scan, out)) {
      return "guillemet ouvert ligne " + std::to_string(start) + " et jamais fermé";
    }
    scan.skipBlanks();
    if (!scan.atLineEnd() && !scan.isSeparator(scan.peek())) {
      return "« " + std::string(1, scan.peek()) + " » après un guillemet fermant : un séparateur attendu";
    }
  } else {
    plainField(scan, out);
  }
  return {};
}

// The fields of the line `scan` stands on; the scanner then stands on the next.
EdgeLine fields(Scanner& scan, std::vector<Note>& errors) {
  // The line number is that of the first field, even when a quoted field runs over several lines.
  EdgeLine line{scan.line, {}};
  line.fields.reserve(3);  // source, target and value: one allocation for most lines
  for (;;) {
    std::string text;
    const std::string problem = field(scan, text);
    if (!problem.empty()) {
      errors.push_back({line.line, problem});
      scan.nextLine();
      return line;
    }
    line.fields.push_back(std::move(text));
    // Blanks at the end of a line are not a separator, so they must go before the test for the
    // line's end or they would add an empty field.
    if (scan.separator == ' ') scan.skipBlanks();
    if (scan.atLineEnd()) break;
    // After a last separator the loop turns once more, so `a;b;` gives three fields, the third
    // empty.
    if (scan.separator != ' ') ++scan.at;  // the separator; blanks were the separator otherwise
  }
  scan.nextLine();
  return line;
}

// from_chars takes no plus sign, so one is stepped over. The whole text must be used up and fit 32
// bits. `value` counts only when the result is true: `12a` stores 12 and returns false.
bool isInteger(std::string_view text, std::int32_t& value) {
  const char* begin = text.data() + (text.starts_with('+') ? 1 : 0);
  const auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
  return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// A number as a spreadsheet writes one, decimal comma or point, an exponent
// allowed: what tells a column of values from a column of words.
bool isNumber(std::string_view text) {
  std::size_t at = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  std::size_t digits = 0;
  for (; at < text.size() && ((text[at] >= '0' && text[at] <= '9') || text[at] == '.' || text[at] == ',');
       ++at) {
    digits += text[at] >= '0' && text[at] <= '9' ? 1 : 0;
  }
  if (digits > 0 && at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    std::int32_t exponent = 0;
    return isInteger(text.substr(at + 1), exponent);
  }
  return digits > 0 && at == text.size();
}

bool appearsElsewhere(const EdgeListText& list, const std::string& name, const ColumnPlaces& places) {
  for (std::size_t k = 1; k < list.lines.size(); ++k) {
    const std::vector<std::string>& f = list.lines[k].fields;
    if ((f.size() > places.source && f[places.source] == name) ||
        (f.size() > places.target && f[places.target] == name)) {
      return true;
    }
  }
  return false;
}

bool isOther(std::size_t column, const ColumnPlaces& places) {
  return column != places.source && column != places.target && column != places.value;
}

// A word over a column whose next line holds a number, or nothing: a title.
bool titlesAColumn(const EdgeListText& list, const ColumnPlaces& places) {
  const std::vector<std::string>& f = list.lines[0].fields;
  for (std::size_t k = 0; k < f.size(); ++k) {
    if (!isOther(k, places) && k != places.value) continue;
    if (f[k].empty() || f[k].starts_with('{') || isNumber(f[k])) continue;
    // Only the line just below is compared: `km` over `12` is a title, `rouge` over `vert` is not.
    // A list of one line has nothing below, which counts as an empty column.
    const std::vector<std::string>* next = list.lines.size() > 1 ? &list.lines[1].fields : nullptr;
    if (next == nullptr || next->size() <= k || (*next)[k].empty() || isNumber((*next)[k])) return true;
  }
  return false;
}

// The columns an edge list leaves aside, each with the first line that holds
// something in it.
struct Ignored {
  std::vector<std::uint32_t> firstLine;  // by column; 0: nothing seen
  std::vector<std::string> example;      // by column: what it first held
};

void noteIgnored(Ignored& ignored, const EdgeLine& line, std::size_t used, const ColumnPlaces& places) {
  for (std::size_t k = 0; k < used; ++k) {
    if (!isOther(k, places) || line.fields[k].empty()) continue;
    if (ignored.firstLine.size() <= k) {
      ignored.firstLine.resize(k + 1, 0);
      ignored.example.resize(k + 1);
    }
    if (ignored.firstLine[k] == 0) {
      ignored.firstLine[k] = line.line;
      ignored.example[k] = line.fields[k];
    }
  }
}

// The value of an edge from its named column: 1 or -1, the only values the
// program knows (0 is no edge); nullopt, with an error, for anything else.
std::optional<std::int32_t> valueOf(const std::string& text, const EdgeLine& line, const ColumnPlaces& places,
                                    ImportModel& model) {
  std::int32_t value = 1;
  // An empty cell in the middle of a line means the same as no value column: 1.
  if (text.empty()) return 1;
  if (!isInteger(text, value)) {
    model.errors.push_back({line.line, "valeur " + quoted(text) + " : 1 ou -1 attendu (colonne " +
                                           std::to_string(places.value + 1) + ")"});
    return std::nullopt;
  }
  if (value != 1 && value != -1 && value != 0) {
    model.errors.push_back({line.line, "valeur " + std::to_string(value) + " pour " +
                                           quoted(line.fields[places.source]) + " - " +
                                           quoted(line.fields[places.target]) +
                                           " : le programme ne connaît que 1 et -1"});
    return std::nullopt;
  }
  return value;
}

// One line of fields into the model. Empty fields at its end are what
// spreadsheets add for columns nobody filled.
void takeLine(const EdgeLine& line, const ColumnPlaces& places, Ignored& ignored, ImportModel& model) {
  const std::vector<std::string>& f = line.fields;
  // `a;b;;` has two used fields. Columns are then compared with `used` and not with the size, so a
  // row padded with empty fields is treated as a short one.
  std::size_t used = f.size();
  while (used > 0 && f[used - 1].empty()) --used;
  noteIgnored(ignored, line, used, places);
  if (used == 0) return;
  if (used <= places.source) {
    model.errors.push_back({line.line, "pas de colonne " + std::to_string(places.source + 1) +
                                           " : elle devait donner le premier nom de l'arête"});
    return;
  }
  // A first name alone declares a point without an edge.
  if (used <= places.target) {
    pointNamed(model, f[places.source], line.line);
    return;
  }
  std::optional<std::int32_t> value = 1;
  if (places.value < used) value = valueOf(f[places.value], line, places, model);
  if (value) addEdge(model, f[places.source], f[places.target], *value, line.line);
}

// "3 (« distance »)", what the note says of one column left aside.
std::string ignoredColumn(const Ignored& ignored, std::size_t column, const EdgeLine* header) {
  const bool titled = header != nullptr && column < header->fields.size() && !header->fields[column].empty();
  const std::string& shown = titled ? header->fields[column] : ignored.example[column];
  // Longer than 40 bytes: 37 are kept and the three points bring it back to 40.
  const std::string clipped = shown.size() > 40 ? shown.substr(0, 37) + "..." : shown;
  return std::to_string(column + 1) + " (" + (titled ? "" : "ainsi ") + quoted(clipped) +
         (titled ? "" : " ligne " + std::to_string(ignored.firstLine[column])) + ")";
}

// One note for every column left aside, at the first line that had one.
void sayIgnored(const Ignored& ignored, const EdgeLine* header, std::size_t place, ImportModel& model) {
  std::string columns;
  std::uint32_t count = 0;
  std::uint32_t first = UINT32_MAX;
  bool dictionary = false;
  for (std::size_t k = 0; k < ignored.firstLine.size(); ++k) {
    if (ignored.firstLine[k] == 0) continue;
    columns += (count == 0 ? "" : ", ") + ignoredColumn(ignored, k, header);
    first = std::min(first, ignored.firstLine[k]);
    dictionary = dictionary || ignored.example[k].starts_with('{');
    ++count;
  }
  if (count == 0) return;
  // Inserted rather than appended: the columns are known only once all lines are read, but the
  // note goes ahead of those the lines gave rise to.
  model.notes.insert(
      model.notes.begin() + static_cast<std::ptrdiff_t>(place),
      {first, std::string(count == 1 ? "colonne " : "colonnes ") + columns +
                  (count == 1 ? " ignorée" : " ignorées") +
                  (dictionary ? " (les attributs d'arête d'un dictionnaire)" : "") +
                  " : le programme ne connaît que des arêtes de valeur 1 ou -1 ; --valeur COLONNE lit une "
                  "colonne de 1 et de -1"});
}

// The place of one column the user named, by header name or by position
// from 1; nullopt (and an error) when the line names no such column.
std::optional<std::size_t> columnNamed(const std::string& name, const char* option, const EdgeListText& list,
                                       ImportModel& model) {
  std::int32_t position = 0;
  // An integer is a position, even if some title reads the same; `+3` is looked up as a title.
  // Position 1 is index 0. No upper limit is checked here; lines too short for the column are
  // handled in takeLine.
  if (isInteger(name, position) && !name.starts_with('+')) {
    if (position >= 1) return static_cast<std::size_t>(position - 1);
    model.errors.push_back(
        {0, std::string(option) + " " + name + " : les colonnes se comptent à partir de 1"});
    return std::nullopt;
  }
  const std::vector<std::string> none;
  const std::vector<std::string>& header = list.lines.empty() ? none : list.lines[0].fields;
  for (std::size_t k = 0; k < header.size(); ++k) {
    if (header[k] == name) return k;
  }
  std::string titles;
  for (const std::string& title : header) titles += (titles.empty() ? "" : ", ") + quoted(title);
  model.errors.push_back({list.lines.empty() ? 0 : list.lines[0].line,
                          std::string(option) + " " + quoted(name) +
                              " : aucune colonne de ce nom dans l'en-tête (" + titles + ")"});
  return std::nullopt;
}

// Must tell titles from positions as columnNamed does, or placesOf would take a column found by
// title for a position.
bool namesAColumnByTitle(const std::string& name) {
  std::int32_t position = 0;
  return !name.empty() && !(isInteger(name, position) && !name.starts_with('+'));
}

}  // namespace

std::optional<ColumnPlaces> placesOf(const ListColumns& columns, const EdgeListText& list,
                                     ImportModel& model) {
  ColumnPlaces places;
  const std::pair<const std::string*, std::size_t*> chosen[] = {
      {&columns.source, &places.source}, {&columns.target, &places.target}, {&columns.value, &places.value}};
  const char* options[] = {"--source", "--cible", "--valeur"};
  bool known = true;
  for (std::size_t k = 0; k < 3; ++k) {
    if (chosen[k].first->empty()) continue;
    const std::optional<std::size_t> place = columnNamed(*chosen[k].first, options[k], list, model);
    known = known && place.has_value();
    if (place) *chosen[k].second = *place;
  }
  if (!known) return std::nullopt;
  // A source moved brings the destination along, as the next column; a
  // destination moved onto the first leaves the source the second.
  if (columns.target.empty()) places.target = places.source + 1;
  if (columns.source.empty() && places.target == 0) places.source = 1;
  if (places.source == places.target || places.value == places.source || places.value == places.target) {
    model.errors.push_back({0, "--source, --cible et --valeur doivent désigner trois colonnes différentes"});
    return std::nullopt;
  }
  // A column found by its title proves that the first line is a header, so firstLineIsHeader need
  // not guess.
  places.titled = namesAColumnByTitle(columns.source) || namesAColumnByTitle(columns.target) ||
                  namesAColumnByTitle(columns.value);
  return places;
}

EdgeListText splitEdgeList(std::string_view text) {
  if (text.starts_with(kBom)) text.remove_prefix(kBom.size());
  // Lines ended by CR alone, as old Mac OS wrote them (and some spreadsheets
  // still export), are lines all the same; the fields are copies, so the
  // text may be a local one.
  std::string crLines;
  if (text.find('\n') == std::string_view::npos && text.find('\r') != std::string_view::npos) {
    crLines.assign(text);
    std::replace(crLines.begin(), crLines.end(), '\r', '\n');
    text = crLines;
  }
  Scanner scan{text};
  EdgeListText list;
  while (!scan.atEnd()) {
    if (skippable(scan)) {
      scan.nextLine();
      continue;
    }
    // Decided once, on the first line that is not skipped, and kept for the whole text. The test
    // on errors keeps a malformed first line from having the separator chosen again on the next.
    if (list.lines.empty() && list.errors.empty()) {
      scan.separator = list.separator = separatorOf(text.substr(scan.at));
    }
    EdgeLine line = fields(scan, list.errors);
    // So a stored line has at least one field, which readAdjacencyList and tableNames rely on when
    // they take the first unchecked.
    if (!line.fields.empty()) list.lines.push_back(std::move(line));  // none after a malformed field
  }
  return list;
}

bool firstLineIsHeader(const EdgeListText& list, const ColumnPlaces& places) {
  if (places.titled) return !list.lines.empty();
  if (list.lines.empty()) return false;
  const std::vector<std::string>& f = list.lines[0].fields;
  if (f.size() <= std::max(places.source, places.target)) return false;
  if (titlesAColumn(list, places)) return true;
  // Without a title over numbers, the first line is a header when neither of its names comes back
  // below: `de;vers` over `a;b` and `b;c` is one, while in `a;b` over `b;c` the b returns and the
  // line is an edge.
  return list.lines.size() > 1 && !appearsElsewhere(list, f[places.source], places) &&
         !appearsElsewhere(list, f[places.target], places);
}

void readEdgeList(std::string_view text, const ListColumns& columns, ImportModel& model) {
  const EdgeListText list = splitEdgeList(text);
  model.errors.insert(model.errors.end(), list.errors.begin(), list.errors.end());
  const std::optional<ColumnPlaces> places = placesOf(columns, list, model);
  if (!places) return;
  const bool header = firstLineIsHeader(list, *places);
  if (header && list.lines[0].fields.size() > std::max(places->source, places->target)) {
    model.notes.push_back(
        {list.lines[0].line, "en-tête ignoré : " + quoted(list.lines[0].fields[places->source]) + ", " +
                                 quoted(list.lines[0].fields[places->target])});
  } else if (header) {
    model.notes.push_back({list.lines[0].line, "en-tête ignoré"});
  }
  Ignored ignored;
  model.edges.reserve(model.edges.size() + list.lines.size());
  model.firstLine.reserve(model.firstLine.size() + list.lines.size());
  // Taken after the header note and before the lines, so the note on ignored columns lands between
  // the two.
  const std::size_t notesBefore = model.notes.size();
  for (std::size_t k = header ? 1 : 0; k < list.lines.size(); ++k) {
    takeLine(list.lines[k], *places, ignored, model);
  }
  sayIgnored(ignored, header ? &list.lines[0] : nullptr, notesBefore, model);
}

void readEdgeList(std::string_view text, ImportModel& model) { readEdgeList(text, ListColumns{}, model); }

void readAdjacencyList(std::string_view text, ImportModel& model) {
  const EdgeListText list = splitEdgeList(text);
  model.errors.insert(model.errors.end(), list.errors.begin(), list.errors.end());
  std::uint32_t mirrored = 0;
  std::uint32_t firstMirror = 0;
  for (const EdgeLine& line : list.lines) {
    // Named even when nothing follows, so a point without neighbours is kept.
    const std::uint32_t node = pointNamed(model, line.fields[0], line.line);
    for (std::size_t k = 1; k < line.fields.size() && node != kNoPoint; ++k) {
      const std::uint32_t neighbour = line.fields[k].empty() ? kNoPoint : pointCalled(model, line.fields[k]);
      const std::optional<std::uint32_t> before = edgeLine(model, node, neighbour);
      // The edge is already there from another line: `a b` then `b a` counts one mirrored edge and
      // adds nothing. A repeat within one line has the same line number and goes to addEdge.
      if (before && *before != line.line) {
        firstMirror = mirrored++ == 0 ? line.line : firstMirror;
      } else if (!line.fields[k].empty()) {
        addEdge(model, line.fields[0], line.fields[k], 1, line.line);
      }
    }
  }
  if (mirrored > 0) {
    model.notes.push_back(
        {firstMirror, std::to_string(mirrored) +
                          (mirrored == 1 ? " arête donnée depuis ses deux bouts, prise une fois"
                                         : " arêtes données depuis leurs deux bouts, prises une fois")});
  }
}

namespace {

bool allNames(const std::vector<std::string>& fields, std::size_t from) {
  std::int32_t value = 0;
  for (std::size_t k = from; k < fields.size(); ++k) {
    if (fields[k].empty() || isInteger(fields[k], value)) return false;
  }
  return fields.size() > from;
}

// The table's names and where its cells start in each row; false (and an
// error) when it has no names or two lists of names that differ.
bool tableNames(const std::vector<EdgeLine>& lines, std::vector<std::string>& names, bool& headerRow,
                std::size_t& firstCell, ImportModel& model) {
  // An empty corner is left out: with `;a;b` over `a;0;1` and `b;1;0`, the row and the column both
  // give a, b and the cells start at field 1.
  headerRow = allNames(lines[0].fields, lines[0].fields.front().empty() ? 1 : 0);
  std::vector<std::string> column;
  std::int32_t value = 0;
  for (std::size_t k = headerRow ? 1 : 0; k < lines.size(); ++k) {
    const std::string& first = lines[k].fields.front();
    if (first.empty() || isInteger(first, value)) break;
    column.push_back(first);
  }
  // The first column holds names only if every row has one; the loop above stops at the first that
  // does not.
  const bool headerColumn = column.size() == lines.size() - (headerRow ? 1 : 0);
  firstCell = headerColumn ? 1 : 0;
  if (headerRow) {
    names.assign(lines[0].fields.begin() + (lines[0].fields.front().empty() ? 1 : 0), lines[0].fields.end());
  } else {
    names = column;
  }
  if (!headerRow && !headerColumn) {
    model.errors.push_back(
        {lines[0].line, "ni ligne ni colonne de noms : une table avec des noms est attendue"});
    return false;
  }
  // The order counts too, since cells are matched to names by place.
  if (headerRow && headerColumn && column != names) {
    model.errors.push_back(
        {lines[1].line, "les noms de la première colonne ne sont pas ceux de la première ligne"});
    return false;
  }
  return true;
}

// The cells of a square table, as integers; false (and an error) otherwise.
bool tableCells(const std::vector<EdgeLine>& lines, std::size_t top, std::size_t firstCell, std::size_t n,
                std::vector<std::int32_t>& cells, ImportModel& model) {
  for (std::size_t row = 0; row < n; ++row) {
    const EdgeLine& line = lines[top + row];
    // The exact size is required, so an empty field after a last separator counts as one cell too
    // many, unlike in takeLine.
    if (line.fields.size() != firstCell + n) {
      model.errors.push_back({line.line, "ligne de " + std::to_string(line.fields.size() - firstCell) +
                                             " cases au lieu de " + std::to_string(n)});
      return false;
    }
    for (std::size_t column = 0; column < n; ++column) {
      const std::string& field = line.fields[firstCell + column];
      std::int32_t value = 0;
      if (!field.empty() && !isInteger(field, value)) {
        model.errors.push_back({line.line, "case " + quoted(field) + " : un entier attendu"});
        return false;
      }
      cells.push_back(value);
    }
  }
  return true;
}

}  // namespace

void readTable(std::string_view text, ImportModel& model) {
  const EdgeListText list = splitEdgeList(text);
  model.errors.insert(model.errors.end(), list.errors.begin(), list.errors.end());
  // A table stops here, unlike the two other formats: a row cut short would no longer line up with
  // the names.
  if (!list.errors.empty()) return;
  std::vector<std::string> names;
  bool headerRow = false;
  std::size_t firstCell = 0;
  if (list.lines.size() < 2) {
    model.errors.push_back({0, "une table d'au moins deux lignes est attendue"});
    return;
  }
  if (!tableNames(list.lines, names, headerRow, firstCell, model)) return;
  const std::size_t top = headerRow ? 1 : 0;
  const std::size_t n = names.size();
  if (list.lines.size() - top != n) {
    model.errors.push_back(
        {list.lines[0].line, file_checks::countOf(n, "nom", "noms") + " pour " +
                                 file_checks::countOf(list.lines.size() - top, "ligne", "lignes") +
                                 " de cases"});
    return;
  }
  std::vector<std::int32_t> cells;
  if (!tableCells(list.lines, top, firstCell, n, cells, model)) return;
  // All names first, in table order, so a point whose row is all zeros exists as well.
  for (const std::string& name : names) pointNamed(model, name, list.lines[0].line);
  for (std::size_t row = 0; row < n; ++row) {
    const std::uint32_t line = list.lines[top + row].line;
    // Half the table, diagonal included, is enough: each cell is compared with its mirror at
    // column * n + row, and each pair is added at most once. For n = 3, cell (0, 2) is cells[2]
    // and its mirror (2, 0) is cells[6].
    for (std::size_t column = row; column < n; ++column) {
      const std::int32_t value = cells[row * n + column];
      if (value != cells[column * n + row]) {
        model.errors.push_back({line, "la case de " + quoted(names[column]) + " vaut " +
                                          std::to_string(value) + ", celle qui lui répond " +
                                          std::to_string(cells[column * n + row]) +
                                          " : la table doit être symétrique"});
      } else if (value != 0) {
        addEdge(model, names[row], names[column], value, line);
      }
    }
  }
}

}  // namespace chemins::importer
