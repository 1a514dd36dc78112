// An XML graph file (GraphML, GEXF) parsed by libxml2 from memory, so that it
// can make the reader open nothing: no network, no external entity or DTD.
// Entities are not substituted, so a text that holds a reference to one
// (other than the predefined ones) is not plain text, and never a name.
#pragma once

#include <libxml/tree.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "import_model.h"

namespace chemins::importer {

struct DocumentFree {
  void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};
using XmlDocument = std::unique_ptr<xmlDoc, DocumentFree>;

// The document; null, with an error in the model, when the text is not XML.
// `encoding` (empty: the one the document declares) is the user's choice.
XmlDocument parseXml(std::string_view text, const std::string& encoding, const char* format,
                     ImportModel& model);

// Whether the node is an element of that local name, whatever its namespace.
bool named(const xmlNode* node, const char* name);

std::uint32_t lineOf(const xmlNode* node);

// The text of a list of children, text and CDATA only: nullopt when it holds
// anything else, an entity reference in particular.
std::optional<std::string> plainText(const xmlNode* child);

// The plain text of an attribute; nullopt when absent or not plain text.
std::optional<std::string> attribute(const xmlNode* node, const char* name);

// The first child element of that local name.
const xmlNode* firstChild(const xmlNode* parent, const char* name);

}  // namespace chemins::importer
