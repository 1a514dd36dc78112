// Arbitrary names-file bytes, any width, any point: the name read from the
// loaded prefix must equal the bounded line read of the whole file, stay
// inside the 1000 bytes of the buffer, and end with a zero byte.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "names_file.h"
#include "reference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 7) return 0;
  std::int32_t width;
  std::memcpy(&width, data, 4);
  if (data[4] & 1) width %= 1100;
  const auto point = static_cast<std::int32_t>(data[5] | (data[6] << 8));
  std::string bytes(reinterpret_cast<const char*>(data + 7), size - 7);

  chemins::RunState state;
  state.size = point + 1 + (data[4] >> 4);
  state.nameWidth = width;
  state.namesFile.stream.reset(fmemopen(bytes.data(), bytes.size(), "r"));
  chemins::loadNames(state);
  std::strcpy(state.storage.nameBuffer, "avant");
  chemins::readName(state, point);
  const std::string expected = chemins::test::literalName(bytes, width, point, "avant");
  char* buffer = state.storage.nameBuffer;
  const void* end = std::memchr(buffer, '\0', sizeof state.storage.nameBuffer);
  if (end == nullptr) std::abort();
  if (std::string(buffer, static_cast<std::size_t>(static_cast<const char*>(end) - buffer)) !=
      expected.substr(0, expected.find('\0')))
    std::abort();
  return 0;
}
