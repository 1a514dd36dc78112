// A scratch folder for the files of one test, one fuzzed run or one
// benchmark, removed with everything in it when it goes.
#pragma once

#include <string>

namespace chemins::test {

// A scratch folder, removed with everything in it.
struct ScratchDir {
  std::string path;
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  std::string write(const std::string& name, const std::string& bytes) const;
};

}  // namespace chemins::test
