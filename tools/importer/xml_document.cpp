#include "xml_document.h"

#include <libxml/parser.h>

#include <algorithm>
#include <climits>
#include <new>
#include <string>

namespace chemins::importer {

namespace {

struct ContextFree {
  void operator()(xmlParserCtxt* context) const { xmlFreeParserCtxt(context); }
};

// No file or address named in the document is ever opened.
xmlParserInputPtr refuseEntity(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

// libxml2 takes a time quadratic in the count of attributes of one element
// to read them (200,000 of them run for minutes); no graph file needs more
// than a few, so an element with more than this many is refused before the
// text goes to libxml2.
constexpr std::uint32_t kMostAttributes = 4096;

// Where a construct that holds no attributes ends: a comment, a CDATA
// section, a processing instruction or a declaration; `at` is on its '<'.
std::size_t skipNonElement(std::string_view text, std::size_t at) {
  const auto past = [&](std::string_view end) {
    const std::size_t found = text.find(end, at);
    return found == std::string_view::npos ? text.size() : found + end.size();
  };
  if (text.substr(at, 4) == "<!--") return past("-->");
  if (text.substr(at, 9) == "<![CDATA[") return past("]]>");
  if (text.substr(at, 2) == "<?") return past("?>");
  return past(">");
}

// The line of the first start tag with more than kMostAttributes attributes
// (counted by their '=' outside quoted values), or 0: one pass over the text.
std::uint32_t crowdedTag(std::string_view text) {
  std::uint32_t line = 1;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t open = text.find('<', at);
    if (open == std::string_view::npos) return 0;
    line += static_cast<std::uint32_t>(std::count(text.begin() + at, text.begin() + open, '\n'));
    if (open + 1 < text.size() && (text[open + 1] == '!' || text[open + 1] == '?')) {
      at = skipNonElement(text, open);
      line += static_cast<std::uint32_t>(std::count(text.begin() + open, text.begin() + at, '\n'));
      continue;
    }
    std::uint32_t attributes = 0;
    char quote = 0;
    for (at = open + 1; at < text.size() && (quote != 0 || text[at] != '>'); ++at) {
      const char c = text[at];
      if (quote != 0) {
        quote = c == quote ? 0 : quote;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '=' && ++attributes > kMostAttributes) {
        return line;
      }
    }
    line += static_cast<std::uint32_t>(std::count(text.begin() + open, text.begin() + at, '\n'));
  }
  return 0;
}

}  // namespace

XmlDocument parseXml(std::string_view text, const std::string& encoding, const char* format,
                     ImportModel& model) {
  if (text.size() > static_cast<std::size_t>(INT_MAX)) {
    model.errors.push_back({0, std::string("fichier ") + format + " de plus de 2 Gio"});
    return nullptr;
  }
  if (const std::uint32_t line = crowdedTag(text); line != 0) {
    model.errors.push_back({line, "un élément de plus de " + std::to_string(kMostAttributes) +
                                      " attributs : refusé, aucun graphe n'en a besoin"});
    return nullptr;
  }
  xmlSetExternalEntityLoader(refuseEntity);
  const std::unique_ptr<xmlParserCtxt, ContextFree> context(xmlNewParserCtxt());
  if (!context) throw std::bad_alloc();
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;
  XmlDocument document(xmlCtxtReadMemory(context.get(), text.data(), static_cast<int>(text.size()), format,
                                         encoding.empty() ? nullptr : encoding.c_str(), options));
  if (!document) {
    const xmlError* failure = xmlCtxtGetLastError(context.get());
    std::string why = failure != nullptr && failure->message != nullptr ? failure->message : "illisible";
    while (!why.empty() && why.back() == '\n') why.pop_back();
    model.errors.push_back(
        {failure != nullptr ? static_cast<std::uint32_t>(failure->line) : 0, "XML illisible : " + why});
  }
  return document;
}

bool named(const xmlNode* node, const char* name) {
  return node->type == XML_ELEMENT_NODE && xmlStrEqual(node->name, reinterpret_cast<const xmlChar*>(name));
}

std::uint32_t lineOf(const xmlNode* node) { return static_cast<std::uint32_t>(xmlGetLineNo(node)); }

std::optional<std::string> plainText(const xmlNode* child) {
  std::string text;
  for (; child != nullptr; child = child->next) {
    if (child->type != XML_TEXT_NODE && child->type != XML_CDATA_SECTION_NODE) return std::nullopt;
    if (child->content != nullptr) text += reinterpret_cast<const char*>(child->content);
  }
  return text;
}

std::optional<std::string> attribute(const xmlNode* node, const char* name) {
  const xmlAttr* found = xmlHasProp(node, reinterpret_cast<const xmlChar*>(name));
  return found == nullptr ? std::nullopt : plainText(found->children);
}

const xmlNode* firstChild(const xmlNode* parent, const char* name) {
  for (const xmlNode* child = parent->children; child != nullptr; child = child->next) {
    if (named(child, name)) return child;
  }
  return nullptr;
}

}  // namespace chemins::importer
