#include "edge_list.h"

#include <charconv>

namespace chemins::importer {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Reads the text one line at a time, a quoted field possibly running over
// several; `line` is the line `at` stands on.
struct Scanner {
  std::string_view text;
  std::size_t at = 0;
  std::uint32_t line = 1;
  char separator = ' ';

  bool atEnd() const { return at >= text.size(); }
  char peek() const { return text[at]; }
  bool atLineEnd() const {
    return atEnd() || peek() == '\n' || (peek() == '\r' && at + 1 < text.size() && text[at + 1] == '\n');
  }
  bool isSeparator(char c) const { return separator == ' ' ? isBlank(c) : c == separator; }
  void skipBlanks() {
    while (!atEnd() && isBlank(peek()) && !(separator == '\t' && peek() == '\t')) ++at;
  }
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
  bool seen[3] = {false, false, false};
  for (std::size_t at = 0; at < text.size() && (quoted || text[at] != '\n'); ++at) {
    quoted = text[at] == '"' ? !quoted : quoted;
    if (!quoted) {
      seen[0] = seen[0] || text[at] == ';';
      seen[1] = seen[1] || text[at] == '\t';
      seen[2] = seen[2] || text[at] == ',';
    }
  }
  return seen[0] ? ';' : seen[1] ? '\t' : seen[2] ? ',' : ' ';
}

// A line to skip: blank, or a comment.
bool skippable(const Scanner& scan) {
  std::size_t at = scan.at;
  while (at < scan.text.size() && (isBlank(scan.text[at]) || scan.text[at] == '\r')) ++at;
  return at >= scan.text.size() || scan.text[at] == '\n' || scan.text[at] == '#';
}

// A quoted field, from its opening quote; false when the file ends inside.
bool quotedField(Scanner& scan, std::string& field) {
  ++scan.at;
  while (!scan.atEnd()) {
    if (scan.peek() == '"' && (scan.at + 1 >= scan.text.size() || scan.text[scan.at + 1] != '"')) {
      ++scan.at;
      return true;
    }
    scan.at += scan.peek() == '"' ? 1 : 0;
    field.push_back(scan.peek());
    scan.take();
  }
  return false;
}

void plainField(Scanner& scan, std::string& field) {
  while (!scan.atLineEnd() && !scan.isSeparator(scan.peek())) {
    field.push_back(scan.peek());
    ++scan.at;
  }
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
  EdgeLine line{scan.line, {}};
  for (;;) {
    std::string text;
    const std::string problem = field(scan, text);
    if (!problem.empty()) {
      errors.push_back({line.line, problem});
      scan.nextLine();
      return line;
    }
    line.fields.push_back(std::move(text));
    if (scan.separator == ' ') scan.skipBlanks();
    if (scan.atLineEnd()) break;
    if (scan.separator != ' ') ++scan.at;  // the separator; blanks were the separator otherwise
  }
  scan.nextLine();
  return line;
}

bool isInteger(std::string_view text, std::int32_t& value) {
  const char* begin = text.data() + (text.starts_with('+') ? 1 : 0);
  const auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
  return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

bool appearsElsewhere(const EdgeListText& list, const std::string& name) {
  for (std::size_t k = 1; k < list.lines.size(); ++k) {
    const std::vector<std::string>& f = list.lines[k].fields;
    if ((!f.empty() && f[0] == name) || (f.size() > 1 && f[1] == name)) return true;
  }
  return false;
}

// One line of fields into the model. Empty fields at its end are what
// spreadsheets add for columns nobody filled.
void takeLine(const EdgeLine& line, ImportModel& model) {
  const std::vector<std::string>& f = line.fields;
  std::size_t used = f.size();
  while (used > 0 && f[used - 1].empty()) --used;
  std::int32_t value = 1;
  if (used > 3) {
    model.errors.push_back(
        {line.line, "champ en trop : " + quoted(f[3]) + " (deux noms et une valeur au plus)"});
  } else if (used == 3 && !isInteger(f[2], value)) {
    model.errors.push_back({line.line, "valeur " + quoted(f[2]) + " : un entier attendu (1, ou négatif)"});
  } else if (used == 1) {
    pointNamed(model, f[0], line.line);
  } else if (used > 1) {
    addEdge(model, f[0], f[1], value, line.line);
  }
}

}  // namespace

EdgeListText splitEdgeList(std::string_view text) {
  if (text.starts_with(kBom)) text.remove_prefix(kBom.size());
  Scanner scan{text};
  EdgeListText list;
  while (!scan.atEnd()) {
    if (skippable(scan)) {
      scan.nextLine();
      continue;
    }
    if (list.lines.empty() && list.errors.empty()) {
      scan.separator = list.separator = separatorOf(text.substr(scan.at));
    }
    EdgeLine line = fields(scan, list.errors);
    if (!line.fields.empty()) list.lines.push_back(std::move(line));  // none after a malformed field
  }
  return list;
}

bool firstLineIsHeader(const EdgeListText& list) {
  if (list.lines.empty() || list.lines[0].fields.size() < 2) return false;
  const std::vector<std::string>& f = list.lines[0].fields;
  std::int32_t value = 0;
  if (f.size() > 2 && !f[2].empty() && !isInteger(f[2], value)) return true;
  return list.lines.size() > 1 && !appearsElsewhere(list, f[0]) && !appearsElsewhere(list, f[1]);
}

void readEdgeList(std::string_view text, ImportModel& model) {
  const EdgeListText list = splitEdgeList(text);
  model.errors.insert(model.errors.end(), list.errors.begin(), list.errors.end());
  const bool header = firstLineIsHeader(list);
  if (header) {
    model.notes.push_back({list.lines[0].line, "en-tête ignoré : " + quoted(list.lines[0].fields[0]) + ", " +
                                                   quoted(list.lines[0].fields[1])});
  }
  for (std::size_t k = header ? 1 : 0; k < list.lines.size(); ++k) {
    takeLine(list.lines[k], model);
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
  headerRow = allNames(lines[0].fields, lines[0].fields.front().empty() ? 1 : 0);
  std::vector<std::string> column;
  std::int32_t value = 0;
  for (std::size_t k = headerRow ? 1 : 0; k < lines.size(); ++k) {
    const std::string& first = lines[k].fields.front();
    if (first.empty() || isInteger(first, value)) break;
    column.push_back(first);
  }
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
        {list.lines[0].line,
         std::to_string(n) + " noms pour " + std::to_string(list.lines.size() - top) + " lignes de cases"});
    return;
  }
  std::vector<std::int32_t> cells;
  if (!tableCells(list.lines, top, firstCell, n, cells, model)) return;
  for (const std::string& name : names) pointNamed(model, name, list.lines[0].line);
  for (std::size_t row = 0; row < n; ++row) {
    const std::uint32_t line = list.lines[top + row].line;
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
