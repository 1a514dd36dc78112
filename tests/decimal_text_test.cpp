// The decimal text of numbers against std::to_chars: every number of the
// table by itself, then walked through in the orders the edges give, each
// step taken from the last number's digits, and the stores kept within the
// room they are given.
#include "decimal_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace chemins {
namespace {

std::string plainDecimal(std::uint32_t value) {
  char text[16];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

// 0..10, each power of ten and its neighbours, the largest 32-bit values.
std::vector<std::uint32_t> tableOfNumbers() {
  std::vector<std::uint32_t> values;
  for (std::uint32_t value = 0; value <= 10; ++value) values.push_back(value);
  for (std::uint64_t power = 10; power <= 1000000000; power *= 10) {
    for (const std::uint64_t value : {power - 2, power - 1, power, power + 1, power + 9, power + 10}) {
      values.push_back(static_cast<std::uint32_t>(value));
    }
  }
  for (const std::uint32_t value : {2147483646u, 2147483647u, 2147483648u, 4294967294u, 4294967295u}) {
    values.push_back(value);
  }
  return values;
}

// What lies past the room given to a number's text must stay untouched.
constexpr char kGuard = '#';
constexpr std::size_t kGuarded = 8;

struct Room {
  char bytes[kDecimalRoom + kGuarded];
};

Room guardedRoom() {
  Room room;
  std::fill(std::begin(room.bytes), std::end(room.bytes), kGuard);
  return room;
}

bool guardsKept(const Room& room) {
  return std::string(room.bytes + kDecimalRoom, kGuarded) == std::string(kGuarded, kGuard);
}

TEST(DecimalText, EachNumberOfTheTableAsToChars) {
  for (const std::uint32_t value : tableOfNumbers()) {
    Room room = guardedRoom();
    const std::size_t length = formatDecimal(value, room.bytes);
    EXPECT_EQ(std::string(room.bytes, length), plainDecimal(value)) << value;
    EXPECT_TRUE(guardsKept(room)) << value;
  }
}

// Each walk through one DecimalRun: small steps across every carry (9 to 10,
// 99999999 and past), steps of 0, the limit of a step (9) and just past it
// (10), steps down, and numbers of nine or ten digits between others.
TEST(DecimalText, NextNumbersInEveryOrderAsToChars) {
  std::vector<std::vector<std::uint32_t>> walks;
  for (const std::uint32_t step : {0u, 1u, 7u, 9u, 10u, 11u}) {
    std::vector<std::uint32_t> walk;
    for (const std::uint32_t start : {0u, 90u, 990u, 99990u, 9999990u, 99999900u, 4294967200u}) {
      for (std::uint32_t k = 0; k < 20; ++k) walk.push_back(start + k * step);
    }
    walks.push_back(walk);
  }
  walks.push_back(tableOfNumbers());
  walks.push_back({99999999, 100000000, 99999999, 100000005, 5, 3, 3, 12, 21, 1000000000, 22});
  for (const std::vector<std::uint32_t>& walk : walks) {
    DecimalRun run;
    for (const std::uint32_t value : walk) {
      Room room = guardedRoom();
      const std::size_t length = formatNext(run, value, room.bytes);
      EXPECT_EQ(std::string(room.bytes, length), plainDecimal(value)) << "after " << run.value;
      EXPECT_TRUE(guardsKept(room)) << value;
    }
  }
}

// Every number below 2^20 walked by its successors, the path a dense layer
// of destinations takes, and by strides that leave the step and come back.
TEST(DecimalText, LongWalksAsToChars) {
  for (const std::uint32_t stride : {1u, 3u, 10u, 997u}) {
    DecimalRun run;
    char text[kDecimalRoom];
    for (std::uint32_t value = 0; value < (1u << 20); value += stride) {
      const std::size_t length = formatNext(run, value, text);
      ASSERT_EQ(std::string(text, length), plainDecimal(value)) << "stride " << stride;
    }
  }
}

}  // namespace
}  // namespace chemins
