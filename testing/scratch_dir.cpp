/*
 * Gives each ScratchDir a new folder of its own, writes files straight into it and deletes the
 * whole tree on destruction.
 */
#include "scratch_dir.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

namespace chemins::test {

#ifdef _WIN32
// No mkdtemp on Windows: a random name in the temporary folder, taken only
// when create_directory made it.
ScratchDir::ScratchDir() {
  std::random_device seed;
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path candidate = base / ("chemins-test-" + std::to_string(seed()));
    if (std::filesystem::create_directory(candidate)) {
      path = candidate.generic_string();
      return;
    }
  }
  throw std::runtime_error("no scratch folder");
}
#else
ScratchDir::ScratchDir() {
  char pattern[] = "/tmp/chemins-test-XXXXXX";
  // mkdtemp fills in the X's in place, so pattern must be a writable array.
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
  path = pattern;
  // mkdtemp grants access to the owner alone; this lets other users read.
  chmod(path.c_str(), 0755);
}
#endif

ScratchDir::~ScratchDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

std::string ScratchDir::write(const std::string& name, const std::string& bytes) const {
  const std::string file = path + "/" + name;
  // The temporary stream closes at the semicolon, before the path is returned.
  std::ofstream(file, std::ios::binary) << bytes;
  return file;
}

}  // namespace chemins::test
