// A whole run from fuzzed console, matrix and names bytes. The first byte
// gives the console's length, the next two the matrix's; the rest is the
// names file. Every run must end with status 0 and print what the plain
// transcription of a whole run prints.
//
// Each run has a fresh folder of its own, entered for the run only and
// removed after it: the fuzzer's own paths (a relative corpus, the logs of
// -jobs) stay relative to the folder it was started in.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "program_texts.h"
#include "reference.h"
#include "run_driver.h"
#include "scratch_dir.h"

namespace {

// Up to this many points the transcription's walks, size^4 steps at worst,
// stay well within the fuzzer's time limit per run.
constexpr std::int32_t kComparedSize = 64;

// runProgram opens its two files in the working folder.
int runInFolder(const std::string& folder, std::FILE* console, std::string& output) {
  const int home = open(".", O_RDONLY | O_DIRECTORY);
  if (home < 0 || chdir(folder.c_str()) != 0) std::abort();
  const int status = chemins::runProgram({console, nullptr, &output, nullptr});
  if (fchdir(home) != 0) std::abort();
  close(home);
  return status;
}

// The transcription's run; for a size beyond kComparedSize, the questions,
// or the memory message right after the second one when the storage for that
// size cannot be had.
bool expected(const std::string& output, const std::string& console, const std::string& matrix,
              const std::string& names) {
  using namespace chemins::test;
  const Dialogue dialogue = literalDialogue(console);
  if (dialogue.size <= kComparedSize) return output == literalRun(console, matrix, names);
  const std::string noMemory =
      std::string(kSizePrompt) + std::string(kNamesPrompt) + std::string(kNoMemoryMessage);
  return output.starts_with(dialogue.asked) || output == noMemory;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::string all(reinterpret_cast<const char*>(data + 3), size - 3);
  const std::size_t consoleLength = std::min<std::size_t>(data[0], all.size());
  const std::size_t matrixLength =
      std::min<std::size_t>(static_cast<std::size_t>(data[1] | (data[2] << 8)), all.size() - consoleLength);
  std::string console = all.substr(0, consoleLength);
  const std::string matrix = all.substr(consoleLength, matrixLength);
  const std::string names = all.substr(consoleLength + matrixLength);

  std::string output;
  int status = 0;
  {
    const chemins::test::ScratchDir folder;
    folder.write("matrice.txt", matrix);
    folder.write("texte.txt", names);
    std::FILE* input = fmemopen(console.data(), console.size(), "r");
    status = runInFolder(folder.path, input, output);
    std::fclose(input);
  }
  if (status != 0 || !expected(output, console, matrix, names)) std::abort();
  return 0;
}
