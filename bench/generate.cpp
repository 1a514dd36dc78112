// Writes matrice.txt and texte.txt for one generated family into a folder,
// made if it is not there, then prints the three console answers that run it with names:
//   chemins-generate <family> <points> <folder> [crlf] [seed] [--value V] [--loop-last] [--lines K]
// --value V writes every nonzero entry as V (-1 or -3 keep the matrix usable);
// --loop-last puts a 1 on the last diagonal cell, which gives the file of a
// run that reads everything and is then refused by the check; --lines K
// writes each row over K lines of about as many numbers.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "families.h"

namespace {

struct Request {
  std::vector<std::string> positional;
  chemins::bench::Layout layout;
  bool valid = true;
};

Request parse(int argc, char** argv) {
  Request request;
  for (int at = 1; at < argc; ++at) {
    const std::string word = argv[at];
    if (word == "--loop-last") {
      request.layout.loopLast = true;
    } else if (word == "--value" && at + 1 < argc) {
      char* end = nullptr;
      const long value = std::strtol(argv[++at], &end, 10);
      request.valid =
          request.valid && *end == '\0' && value != 0 && value >= -2147483647L - 1 && value <= 2147483647L;
      request.layout.value = static_cast<std::int32_t>(value);
    } else if (word == "--lines" && at + 1 < argc) {
      char* end = nullptr;
      const long lines = std::strtol(argv[++at], &end, 10);
      request.valid = request.valid && *end == '\0' && lines >= 1 && lines <= 2147483647L;
      request.layout.linesPerRow = static_cast<std::int32_t>(lines);
    } else if (word.rfind("--", 0) == 0) {
      request.valid = false;
    } else {
      request.positional.push_back(word);
    }
  }
  const auto& positional = request.positional;
  request.valid = request.valid && positional.size() >= 3 && positional.size() <= 5;
  request.layout.crlf = positional.size() > 3 && positional[3] == "crlf";
  return request;
}

// A large buffer, so that a file of gigabytes goes out in few writes.
bool writeFile(const std::string& path, const chemins::bench::Graph& graph,
               const chemins::bench::Layout& layout, bool names) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  std::setvbuf(file, nullptr, _IOFBF, std::size_t{1} << 22);
  if (names) {
    chemins::bench::writeNames(file, graph.size);
  } else {
    chemins::bench::writeMatrix(file, graph, layout);
  }
  const bool written = std::ferror(file) == 0;
  return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  const Request request = parse(argc, argv);
  if (!request.valid) {
    std::fprintf(stderr,
                 "usage: %s <path|grid|sparse|dense|layered|lollipop|path-clique|band> <points> <folder>"
                 " [crlf] [seed] [--value V] [--loop-last] [--lines K]\n",
                 argv[0]);
    return 2;
  }
  const auto& positional = request.positional;
  const auto graph = chemins::bench::familyFromWords(positional[0], positional[1],
                                                     positional.size() > 4 ? &positional[4] : nullptr);
  if (graph.size == 0) {
    return 2;
  }
  const std::string& folder = positional[2];
  // The folder is made when it is not there, with its parents, as the
  // importer makes its own.
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    std::fprintf(stderr, "cannot create the folder %s: %s\n", folder.c_str(), error.message().c_str());
    return 1;
  }
  if (!writeFile(folder + "/matrice.txt", graph, request.layout, false) ||
      !writeFile(folder + "/texte.txt", graph, request.layout, true)) {
    std::fprintf(stderr, "cannot write into %s\n", folder.c_str());
    return 1;
  }
  std::printf("%d\n1\n%d\n", graph.size, chemins::bench::kNameWidth);
  return 0;
}
