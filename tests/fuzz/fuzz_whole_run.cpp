// A whole run from fuzzed console, matrix and names bytes. The first byte
// gives the console's length, the next two the matrix's; the rest is the
// names file. The output must begin with the first prompt, and every run must
// end, with status 0.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "main.h"

namespace {

void writeFile(const char* name, const std::string& bytes) {
  std::FILE* file = std::fopen(name, "wb");
  if (file == nullptr) std::abort();
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char folder[] = "/tmp/chemins-fuzz-XXXXXX";
  if (mkdtemp(folder) == nullptr || chdir(folder) != 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::string all(reinterpret_cast<const char*>(data + 3), size - 3);
  const std::size_t consoleLength = std::min<std::size_t>(data[0], all.size());
  const std::size_t matrixLength =
      std::min<std::size_t>(static_cast<std::size_t>(data[1] | (data[2] << 8)), all.size() - consoleLength);
  std::string console = all.substr(0, consoleLength);
  writeFile("matrice.txt", all.substr(consoleLength, matrixLength));
  writeFile("texte.txt", all.substr(consoleLength + matrixLength));

  std::FILE* input = fmemopen(console.data(), console.size(), "r");
  std::string output;
  if (chemins::runProgram({input, nullptr, &output}) != 0) std::abort();
  std::fclose(input);
  if (output.rfind("Taille de la matrice : ", 0) != 0) std::abort();
  return 0;
}
