// The readers of a build without Graphviz's and libxml2's libraries, such as
// the build for Windows: each says that this build cannot read its format.
#include "import_formats.h"

namespace chemins::importer {

void readGraphviz(std::string_view, const ReadChoices&, ImportModel&) {
  throw ReaderAbsent{"Graphviz", "dot"};
}
void readGraphviz(std::string_view, ImportModel&) { throw ReaderAbsent{"Graphviz", "dot"}; }

void readGraphml(std::string_view, const ReadChoices&, ImportModel&) {
  throw ReaderAbsent{"libxml2", "graphml"};
}
void readGraphml(std::string_view, ImportModel&) { throw ReaderAbsent{"libxml2", "graphml"}; }

void readGexf(std::string_view, const ReadChoices&, ImportModel&) { throw ReaderAbsent{"libxml2", "gexf"}; }

void readGml(std::string_view, const ReadChoices&, ImportModel&) { throw ReaderAbsent{"igraph", "gml"}; }

void readPajek(std::string_view, const ReadChoices&, ImportModel&) { throw ReaderAbsent{"igraph", "pajek"}; }

}  // namespace chemins::importer
