/*
 * Makes a uniquely named folder under /tmp, writes files into it byte for byte, and deletes the
 * whole tree on destruction.
 */
#include "scratch_dir.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace chemins::test {

ScratchDir::ScratchDir() {
  char pattern[] = "/tmp/chemins-test-XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
  path = pattern;
  // mkdtemp creates the folder with mode 0700; this lets other users list and enter it.
  chmod(path.c_str(), 0755);
}

ScratchDir::~ScratchDir() {
  // The error_code overload reports a failed removal here instead of throwing from a destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

std::string ScratchDir::write(const std::string& name, const std::string& bytes) const {
  const std::string file = path + "/" + name;
  std::ofstream(file, std::ios::binary) << bytes;
  return file;
}

}  // namespace chemins::test
