// Writes matrice.txt and texte.txt for one generated family into a folder,
// then prints the three console answers that run it with names:
//   chemins-generate <family> <points> <folder> [crlf] [seed]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "families.h"

namespace {

bool writeFile(const std::string& path, const chemins::bench::Graph& graph, bool crlf, bool names) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  if (names) {
    chemins::bench::writeNames(file, graph.size);
  } else {
    chemins::bench::writeMatrix(file, graph, crlf);
  }
  return std::fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s <path|grid|sparse|dense|layered> <points> <folder> [crlf] [seed]\n",
                 argv[0]);
    return 2;
  }
  const bool crlf = argc > 4 && std::string(argv[4]) == "crlf";
  const auto seed = static_cast<std::uint32_t>(argc > 5 ? std::strtoul(argv[5], nullptr, 10) : 1);
  const auto graph = chemins::bench::makeFamily(argv[1], std::atoi(argv[2]), seed);
  if (graph.size == 0) {
    std::fprintf(stderr, "unknown family or size\n");
    return 2;
  }
  const std::string folder = argv[3];
  if (!writeFile(folder + "/matrice.txt", graph, crlf, false) ||
      !writeFile(folder + "/texte.txt", graph, crlf, true)) {
    std::fprintf(stderr, "cannot write into %s\n", folder.c_str());
    return 1;
  }
  std::printf("%d\n1\n%d\n", graph.size, chemins::bench::kNameWidth);
  return 0;
}
