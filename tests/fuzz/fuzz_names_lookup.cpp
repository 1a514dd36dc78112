// Arbitrary names-file bytes, any width, any point: the name the printer's
// named form prints, straight from the loaded prefix, must equal the bounded line read of
// the whole file up to its first zero byte. The output buffer is filled first
// to a fuzzed level, so that the name lands anywhere in it, against its very
// end included, where a write past the room it asked for meets the sanitizer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "edge_report.h"
#include "names_file.h"
#include "reference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 9) return 0;
  std::int32_t width;
  std::memcpy(&width, data, 4);
  if (data[4] & 1) width %= 1100;
  const auto point = static_cast<std::int32_t>(data[5] | (data[6] << 8));
  const std::size_t left = static_cast<std::size_t>(data[7] | (data[8] << 8)) % 1100;
  std::string bytes(reinterpret_cast<const char*>(data + 9), size - 9);

  chemins::RunState state;
  std::string captured;
  state.out.captured = &captured;
  state.size = point + 1 + (data[4] >> 4);
  state.nameWidth = width;
  state.namesFile.stream.reset(fmemopen(bytes.data(), bytes.size(), "r"));
  if (!chemins::loadNameRecords(state)) std::abort();
  const std::string filler(chemins::kOutputBytes - left, '#');
  chemins::writeText(state.out, filler);
  chemins::Printer printer =
      chemins::printerOf(state.out, chemins::EdgeForm::Named, chemins::namesOf(state), state.size);
  chemins::printName(printer, point);
  chemins::flushOutput(state.out);
  const std::string expected = chemins::test::literalName(bytes, width, point, "");
  if (captured != filler + expected.substr(0, expected.find('\0'))) std::abort();
  return 0;
}
