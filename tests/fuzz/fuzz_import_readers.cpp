// Arbitrary bytes in any of the formats but Graphviz's, or as a Graphviz
// label (the first byte picks the reader and the choices): whatever the readers make of them, every point's
// name can come out of texte.txt whole, every edge joins two different points once with a value the program
// accepts, and the matrix written from them is the usual layout of exactly size x size cells.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>

#include "dot_labels.h"
#include "edge_list.h"
#include "import_formats.h"
#include "import_model.h"
#include "import_sources.h"
#include "import_writer.h"

namespace {

using chemins::importer::ImportModel;

void checkModel(const ImportModel& model) {
  for (const std::string& name : model.names) {
    if (name.empty() || name.size() > chemins::importer::kLongestName ||
        name.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
      std::abort();
    }
  }
  std::set<std::pair<std::uint32_t, std::uint32_t>> pairs;
  for (const chemins::importer::ModelEdge& edge : model.edges) {
    if (edge.a == edge.b || edge.value == 0 || edge.value >= 2 || edge.a >= model.names.size() ||
        edge.b >= model.names.size() || !pairs.insert(std::minmax(edge.a, edge.b)).second) {
      std::abort();
    }
  }
}

// The matrix written, counted: size lines of size cells.
void checkMatrix(ImportModel& model) {
  const chemins::importer::Network network =
      chemins::importer::networkOf(model, chemins::importer::pointOrder(model, {}, {}));
  // A file, as the importer writes to: it leaves the stream unbuffered,
  // which a stream in memory does not survive.
  std::FILE* file = std::tmpfile();
  if (file == nullptr || !chemins::importer::writeMatrix(file, network)) std::abort();
  std::rewind(file);
  std::size_t lines = 0;
  std::size_t cells = 0;
  for (int byte = std::getc(file); byte != EOF; byte = std::getc(file)) {
    lines += byte == '\n' ? 1 : 0;
    cells += byte == ' ' || byte == '\n' ? 1 : 0;
  }
  std::fclose(file);
  if (lines != network.size || cells != std::size_t{network.size} * network.size) std::abort();
}

// A label made plain text holds no line end, tab or zero byte, whatever
// markup it had.
void checkLabel(const std::string& text, std::uint8_t kind) {
  const std::string shown =
      chemins::importer::plainLabel(text, static_cast<chemins::importer::LabelKind>(kind % 3), {"id", "G"});
  if (shown.find_first_of(std::string("\r\n\t\0", 4)) != std::string::npos) std::abort();
  if (!shown.empty() && (shown.front() == ' ' || shown.back() == ' ')) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  // The readers of every format but Graphviz's (which the tool runs in a
  // child of its own), then the label renderer alone.
  constexpr const char* kFormats[] = {"liste", "table", "graphml", "gexf", "gml", "pajek", "adjacence"};
  const std::size_t pick = data[0] % (std::size(kFormats) + 1);
  if (pick == std::size(kFormats)) {
    checkLabel(text, static_cast<std::uint8_t>(data[0] >> 4));
    return 0;
  }
  chemins::importer::ReadChoices choices;
  choices.names =
      (data[0] & 0x80) != 0 ? chemins::importer::NodeNames::Id : chemins::importer::NodeNames::Label;
  if ((data[0] & 0x40) != 0) choices.columns.value = "3";
  ImportModel model;
  chemins::importer::formatNamed(kFormats[pick])->read(text, choices, model);
  checkModel(model);
  if (model.errors.empty() && model.names.size() <= 300) checkMatrix(model);
  return 0;
}
