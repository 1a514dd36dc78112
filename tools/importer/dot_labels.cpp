#include "dot_labels.h"

#include <cstdint>

namespace chemins::importer {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The text with each run of blanks made one space, none at either end.
std::string squeezed(std::string_view text) {
  std::string out;
  bool blank = false;
  for (const char c : text) {
    if (isBlank(c) || c == '\0') {
      blank = !out.empty();
      continue;
    }
    if (blank) out.push_back(' ');
    blank = false;
    out.push_back(c);
  }
  return out;
}

// One escape, the character after a backslash, as the label shows it.
void escaped(char c, const LabelContext& context, std::string& out) {
  if (c == 'N') {
    out += context.id;
  } else if (c == 'G') {
    out += context.graph;
  } else if (c == 'n' || c == 'l' || c == 'r') {
    out.push_back(' ');
  } else {
    out.push_back(c);
  }
}

std::string plainText(std::string_view label, const LabelContext& context) {
  std::string out;
  for (std::size_t at = 0; at < label.size(); ++at) {
    if (label[at] == '\\' && at + 1 < label.size()) {
      escaped(label[++at], context, out);
    } else {
      out.push_back(label[at]);
    }
  }
  return out;
}

// The fields of a record, their ports left out, a space between fields.
std::string recordText(std::string_view label, const LabelContext& context) {
  std::string out;
  bool inPort = false;
  for (std::size_t at = 0; at < label.size(); ++at) {
    const char c = label[at];
    if (c == '\\' && at + 1 < label.size()) {
      if (!inPort)
        escaped(label[++at], context, out);
      else
        ++at;
    } else if (inPort) {
      inPort = c != '>';
    } else if (c == '<') {
      inPort = true;
    } else {
      out.push_back(c == '|' || c == '{' || c == '}' ? ' ' : c);
    }
  }
  return out;
}

void appendCode(std::uint32_t code, std::string& out) {
  if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return;
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// A numeric entity's code point ("#233", "#xE9"); 0 when it is none.
std::uint32_t numericEntity(std::string_view name) {
  const bool hex = name.size() > 2 && (name[1] == 'x' || name[1] == 'X');
  std::uint32_t code = 0;
  for (std::size_t at = hex ? 2 : 1; at < name.size(); ++at) {
    const char c = name[at];
    const int digit = c >= '0' && c <= '9'          ? c - '0'
                      : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                    : -1;
    if (digit < 0 || code > 0x10FFFF) return 0;
    code = code * (hex ? 16u : 10u) + static_cast<std::uint32_t>(digit);
  }
  const bool character = code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
  return name.size() > (hex ? 2u : 1u) && character ? code : 0;
}

// The entity that starts at label[at] (its &), decoded into `out`; the
// length taken, 0 when it is not one (the & is then text).
std::size_t entity(std::string_view label, std::size_t at, std::string& out) {
  const std::size_t end = label.find(';', at);
  if (end == std::string_view::npos || end - at > 10) return 0;
  const std::string_view name = label.substr(at + 1, end - at - 1);
  const std::string_view named[][2] = {{"amp", "&"},   {"lt", "<"},   {"gt", ">"},
                                       {"quot", "\""}, {"apos", "'"}, {"nbsp", " "}};
  for (const auto& [word, text] : named) {
    if (name == word) {
      out += text;
      return end - at + 1;
    }
  }
  const std::uint32_t code = name.starts_with('#') ? numericEntity(name) : 0;
  if (code == 0) return 0;
  appendCode(code, out);
  return end - at + 1;
}

// Whether the tag (its text between < and >) parts words, as a line break
// or a table's cell does; the tags of fonts and styles do not.
bool partsWords(std::string_view tag) {
  if (tag.starts_with('/')) tag.remove_prefix(1);
  std::string name;
  for (const char c : tag) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) break;
    name.push_back(static_cast<char>(c >= 'a' ? c - 'a' + 'A' : c));
  }
  return name == "BR" || name == "TD" || name == "TR" || name == "TABLE" || name == "HR" || name == "VR" ||
         name == "IMG";
}

// The text between the tags, a line break a space.
std::string htmlText(std::string_view label) {
  std::string out;
  for (std::size_t at = 0; at < label.size(); ++at) {
    if (label[at] == '<') {
      const std::size_t end = label.find('>', at);
      if (end == std::string_view::npos) break;
      if (partsWords(label.substr(at + 1, end - at - 1))) out.push_back(' ');
      at = end;
    } else if (const std::size_t taken = label[at] == '&' ? entity(label, at, out) : 0; taken > 0) {
      at += taken - 1;
    } else {
      out.push_back(label[at]);
    }
  }
  return out;
}

}  // namespace

std::string withEntities(std::string_view text) {
  std::string out;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const std::size_t taken = text[at] == '&' ? entity(text, at, out) : 0;
    if (taken > 0) {
      at += taken - 1;
    } else {
      out.push_back(text[at]);
    }
  }
  return out;
}

std::string plainLabel(std::string_view label, LabelKind kind, const LabelContext& context) {
  switch (kind) {
    case LabelKind::Record:
      return squeezed(recordText(label, context));
    case LabelKind::Html:
      return squeezed(htmlText(label));
    case LabelKind::Plain:
      break;
  }
  return squeezed(plainText(label, context));
}

}  // namespace chemins::importer
