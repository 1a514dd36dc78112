// A whole run from fuzzed console, matrix and names bytes. The first byte
// gives the console's length, the next two the matrix's; the rest is the
// names file. The output must begin with the first prompt, and every run must
// end, with status 0.
//
// Each run has a fresh folder of its own, entered for the run only and
// removed after it: the fuzzer's own paths (a relative corpus, the logs of
// -jobs) stay relative to the folder it was started in.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "run_driver.h"

namespace {

void writeFile(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

// runProgram opens its two files in the working folder.
int runInFolder(const std::string& folder, std::FILE* console, std::string& output) {
  const int home = open(".", O_RDONLY | O_DIRECTORY);
  if (home < 0 || chdir(folder.c_str()) != 0) std::abort();
  const int status = chemins::runProgram({console, nullptr, &output, nullptr});
  if (fchdir(home) != 0) std::abort();
  close(home);
  return status;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::string all(reinterpret_cast<const char*>(data + 3), size - 3);
  const std::size_t consoleLength = std::min<std::size_t>(data[0], all.size());
  const std::size_t matrixLength =
      std::min<std::size_t>(static_cast<std::size_t>(data[1] | (data[2] << 8)), all.size() - consoleLength);
  std::string console = all.substr(0, consoleLength);

  char pattern[] = "/tmp/chemins-fuzz-XXXXXX";
  if (mkdtemp(pattern) == nullptr) std::abort();
  const std::string folder = pattern;
  writeFile(folder + "/matrice.txt", all.substr(consoleLength, matrixLength));
  writeFile(folder + "/texte.txt", all.substr(consoleLength + matrixLength));

  std::FILE* input = fmemopen(console.data(), console.size(), "r");
  std::string output;
  const int status = runInFolder(folder, input, output);
  std::fclose(input);
  std::filesystem::remove_all(folder);
  if (status != 0 || output.rfind("Taille de la matrice : ", 0) != 0) std::abort();
  return 0;
}
