// Arbitrary bytes as an edge list, a table or GraphML (the first byte picks
// the reader): whatever the readers make of them, every point's name can come
// out of texte.txt whole, every edge joins two different points once with a
// value the program accepts, and the matrix written from them is the usual
// layout of exactly size x size cells.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>

#include "edge_list.h"
#include "import_formats.h"
#include "import_model.h"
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
  char* text = nullptr;
  std::size_t length = 0;
  std::FILE* file = open_memstream(&text, &length);
  if (file == nullptr || !chemins::importer::writeMatrix(file, network)) std::abort();
  std::fclose(file);
  std::size_t lines = 0;
  std::size_t cells = 0;
  for (std::size_t at = 0; at < length; ++at) {
    lines += text[at] == '\n' ? 1 : 0;
    cells += text[at] == ' ' || text[at] == '\n' ? 1 : 0;
  }
  std::free(text);
  if (lines != network.size || cells != std::size_t{network.size} * network.size) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  ImportModel model;
  switch (data[0] % 3) {
    case 0:
      chemins::importer::readEdgeList(text, model);
      break;
    case 1:
      chemins::importer::readTable(text, model);
      break;
    default:
      chemins::importer::readGraphml(text, model);
      break;
  }
  checkModel(model);
  if (model.errors.empty() && model.names.size() <= 300) checkMatrix(model);
  return 0;
}
