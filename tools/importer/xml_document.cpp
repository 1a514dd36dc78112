#include "xml_document.h"

#include <libxml/parser.h>

#include <climits>
#include <new>

namespace chemins::importer {

namespace {

struct ContextFree {
  void operator()(xmlParserCtxt* context) const { xmlFreeParserCtxt(context); }
};

// No file or address named in the document is ever opened.
xmlParserInputPtr refuseEntity(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

}  // namespace

XmlDocument parseXml(std::string_view text, const std::string& encoding, const char* format,
                     ImportModel& model) {
  if (text.size() > static_cast<std::size_t>(INT_MAX)) {
    model.errors.push_back({0, std::string("fichier ") + format + " de plus de 2 Gio"});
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
