#include "matrix_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "support.h"

namespace chemins {
namespace {

using Cells = std::vector<std::int32_t>;

std::int32_t sideOf(std::size_t count) {
  std::int32_t size = 0;
  while (static_cast<std::size_t>(size + 1) * static_cast<std::size_t>(size + 1) <= count) ++size;
  return size;
}

// The whole matrix read from memory, handed over `chunkBytes` at a time; the
// status of a read that is not short is Complete, as the rules know no other.
test::ReadResult readFromMemory(const std::string& bytes, std::size_t count,
                                std::size_t chunkBytes = kMatrixChunkBytes) {
  Matrix matrix;
  const std::int32_t size = sideOf(count);
  if (!createMatrix(matrix, size)) throw std::bad_alloc();
  MatrixInput input;
  input.memory = bytes;
  input.chunkBytes = chunkBytes;
  const MatrixRead read = readCells(matrix, input, ReadMode::Whole);
  test::ReadResult result{read == MatrixRead::Short ? MatrixRead::Short : MatrixRead::Complete, {}};
  for (std::int32_t column = 0; column < size; ++column) {
    for (std::int32_t row = 0; row < size; ++row) result.cells.push_back(cellValue(matrix, row, column));
  }
  return result;
}

// Whether the program would go on to search: what the reader and the check
// say when the reader may stop early.
bool usableAsTheProgramReadsIt(const std::string& bytes, std::int32_t size, std::size_t chunkBytes) {
  Matrix matrix;
  if (!createMatrix(matrix, size)) throw std::bad_alloc();
  MatrixInput input;
  input.memory = bytes;
  input.chunkBytes = chunkBytes;
  return readCells(matrix, input) == MatrixRead::Complete && checkCells(matrix);
}

bool usableByTheLiteralRules(const std::string& bytes, std::int32_t size) {
  const auto n = static_cast<std::size_t>(size);
  const test::ReadResult literal = test::literalRead(bytes, n * n);
  return literal.status == MatrixRead::Complete && test::literalCheck(literal.cells, size);
}

const Cells kPath = {0, 1, 0, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1, 0};

struct ReadCase {
  const char* name;
  std::size_t count;
  std::string bytes;
  Cells cells;
  MatrixRead status;
};

const std::vector<ReadCase>& readCases() {
  static const std::vector<ReadCase> cases = {
      {"blank", 16, "0 1 0 0\n1 0 1 0\n0 1 0 1\n0 0 1 0\n", kPath, MatrixRead::Complete},
      {"comma", 16, "0,1,0,0\n1,0,1,0\n0,1,0,1\n0,0,1,0\n", kPath, MatrixRead::Complete},
      {"semicolon", 16, "0;1;0;0\n1;0;1;0\n0;1;0;1\n0;0;1;0\n", kPath, MatrixRead::Complete},
      {"two blanks", 16, "0  1  0  0\n1  0  1  0\n0  1  0  1\n0  0  1  0\n", kPath, MatrixRead::Complete},
      {"CR LF", 16, "0 1 0 0\r\n1 0 1 0\r\n0 1 0 1\r\n0 0 1 0\r\n", kPath, MatrixRead::Complete},
      {"no final line end", 16, "0 1 0 0\n1 0 1 0\n0 1 0 1\n0 0 1 0", kPath, MatrixRead::Complete},
      {"no separators",
       16,
       "0100\n1010\n0101\n0010\n",
       {100, 1010, 101, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       MatrixRead::Short},
      {"text after the last number", 16, "0 1 0 0\n1 0 1 0\n0 1 0 1\n0 0 1 0\nfin 7 -", kPath,
       MatrixRead::Complete},
      {"stray letter", 4, "0 x 1 1 0", {0, 0, 1, 1}, MatrixRead::Complete},
      {"sign then letter", 4, "-x1 1 1 0", {0, 1, 1, 1}, MatrixRead::Complete},
      {"sign then blank", 4, "+ 1 1 0 0", {0, 1, 1, 0}, MatrixRead::Complete},
      {"lone sign at the end", 4, "0 1 1 -", {0, 1, 1, 0}, MatrixRead::Short},
      {"short file", 4, "0 1 1", {0, 1, 1, 0}, MatrixRead::Short},
      {"empty file", 1, "", {0}, MatrixRead::Short},
      {"only white space", 1, " \n\t\r\n", {0}, MatrixRead::Short},
      {"oversized",
       4,
       "4294967297 2147483648 -2147483649 -99999999999999999999",
       {2147483647, 2147483647, -2147483647 - 1, -2147483647 - 1},
       MatrixRead::Complete},
      {"extremes",
       4,
       "2147483647 -2147483648 0 0",
       {2147483647, -2147483647 - 1, 0, 0},
       MatrixRead::Complete},
      {"leading plus signs and zeros", 4, "+0 +01 0001 -0", {0, 1, 1, 0}, MatrixRead::Complete},
      {"signs as separators", 4, "0-1-1-0", {0, 1, 1, 0}, MatrixRead::Complete},
      {"vertical tab and form feed", 4, "0\v\f1 1\f0", {0, 1, 1, 0}, MatrixRead::Complete},
      {"multi-digit and negatives", 4, "12 -3 +45 6789", {12, -3, 45, 6789}, MatrixRead::Complete},
  };
  return cases;
}

TEST(ReadMatrix, TableOfLayouts) {
  for (const ReadCase& c : readCases()) {
    for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{5}, kMatrixChunkBytes}) {
      const test::ReadResult got = readFromMemory(c.bytes, c.count, chunk);
      EXPECT_EQ(got.cells, c.cells) << c.name << ", chunk " << chunk;
      EXPECT_EQ(got.status, c.status) << c.name << ", chunk " << chunk;
    }
  }
}

TEST(ReadMatrix, TheTableAgreesWithTheLiteralRules) {
  for (const ReadCase& c : readCases()) {
    const test::ReadResult literal = test::literalRead(c.bytes, c.count);
    EXPECT_EQ(literal.cells, c.cells) << c.name;
    EXPECT_EQ(literal.status, c.status) << c.name;
  }
}

TEST(ReadMatrix, FillsColumnByColumn) {
  // The k-th number is cell k of the column-major matrix: row k mod 3, column k div 3.
  RunState state;
  std::string captured;
  test::prepareState(state, captured, 3, {});
  std::string text = "0 2 3\n4 0 6\n7 8 0\n";
  std::FILE* file = fmemopen(text.data(), text.size(), "r");
  ASSERT_EQ(readMatrix(state, file, ReadMode::Whole), MatrixRead::Unusable);
  std::fclose(file);
  EXPECT_EQ(cellAt(state, 0, 0), 0);
  EXPECT_EQ(cellAt(state, 1, 0), 2);
  EXPECT_EQ(cellAt(state, 0, 1), 4);
  EXPECT_EQ(cellAt(state, 2, 1), 6);
  EXPECT_EQ(cellAt(state, 1, 2), 8);
}

// Bytes that favour the usual layout but hit every slow path: signs, long and
// oversized numbers, stray characters, CR LF, runs of white space.
std::string randomMatrixBytes(std::mt19937& random, std::size_t length) {
  static const std::string pieces[] = {
      "0 ", "1 ", "0 ", "1 ", "0\n",         "1\r\n",          "-1 ",       "+", "-", "x", ",", "  ", "\t",
      "\r", "\n", "7",  "12", "99999999999", "00000000000042", "2147483648"};
  std::string bytes;
  while (bytes.size() < length) {
    const std::size_t pick = random() % 40;
    if (pick < 20) {
      bytes += pick % 2 == 0 ? "0 1 0 1 0 0 1 0 1 1 0 0 0 1 0 1 " : "1 0 0 1\n";
    } else {
      bytes += pieces[pick - 20];
    }
  }
  bytes.resize(length);
  return bytes;
}

// Bytes of any value, weighted towards digits, signs and line ends.
std::string arbitraryBytes(std::mt19937& random, std::size_t length) {
  std::string bytes(length, '\0');
  for (char& b : bytes)
    b = random() % 4 == 0 ? static_cast<char>(random() % 256) : "0123456789 -+\n\r"[random() % 15];
  return bytes;
}

// Both generators, read sizes from one byte to more than the whole input,
// and squares up to 14 x 14, so that the 64-byte fast path runs across column
// ends, read ends and the end of the matrix.
TEST(ReadMatrix, FastReaderMatchesTheLiteralRulesOnRandomBytes) {
  std::mt19937 random(20261218);
  for (int round = 0; round < 6000; ++round) {
    const bool usual = round % 3 != 0;
    const std::size_t length = random() % 500;
    const std::string bytes = usual ? randomMatrixBytes(random, length) : arbitraryBytes(random, length);
    const auto size = static_cast<std::int32_t>(1 + random() % 14);
    const auto count = static_cast<std::size_t>(size) * static_cast<std::size_t>(size);
    const std::size_t chunk = round % 5 == 0 ? kMatrixChunkBytes : 1 + random() % 160;
    const test::ReadResult expected = test::literalRead(bytes, count);
    const test::ReadResult got = readFromMemory(bytes, count, chunk);
    ASSERT_EQ(got.cells, expected.cells) << "bytes: " << bytes << "\nchunk " << chunk;
    ASSERT_EQ(got.status, expected.status) << "bytes: " << bytes << "\nchunk " << chunk;
    ASSERT_EQ(usableAsTheProgramReadsIt(bytes, size, chunk), usableByTheLiteralRules(bytes, size))
        << "bytes: " << bytes << "\nchunk " << chunk;
  }
}

// Read one byte at a time, the reader must not ask for the byte after the
// separator of the last number.
TEST(ReadMatrix, LeavesWhatFollowsTheLastNumberUnread) {
  std::string text = "0 1 1 0 rest";
  std::FILE* file = fmemopen(text.data(), text.size(), "r");
  Matrix matrix;
  ASSERT_TRUE(createMatrix(matrix, 2));
  MatrixInput input;
  input.stream = file;
  input.chunkBytes = 1;
  ASSERT_EQ(readCells(matrix, input), MatrixRead::Complete);
  EXPECT_EQ(std::fgetc(file), 'r');
  std::fclose(file);
}

struct CheckCase {
  const char* name;
  std::int32_t size;
  Cells cells;
  bool usable;
};

TEST(CheckMatrix, SmallExamples) {
  const std::vector<CheckCase> cases = {
      {"joined pair", 2, {0, 1, 1, 0}, true},
      {"not symmetric", 2, {0, 0, 1, 0}, false},
      {"nonzero diagonal", 2, {1, 0, 0, 0}, false},
      {"entry of 2", 2, {0, 2, 2, 0}, false},
      {"negative entries", 2, {0, -1, -1, 0}, true},
      {"large negative", 2, {0, -2147483647 - 1, -2147483647 - 1, 0}, true},
      {"saturated entry", 2, {0, 2147483647, 2147483647, 0}, false},
      {"single point", 1, {0}, true},
      {"single looped point", 1, {1}, false},
      {"path", 4, kPath, true},
  };
  for (const CheckCase& c : cases) {
    EXPECT_EQ(usableAsTheProgramReadsIt(test::matrixText(c.size, c.cells), c.size, kMatrixChunkBytes),
              c.usable)
        << c.name;
  }
}

// Matrices large enough to span several tiles, with one fault placed anywhere,
// including the last partial tile.
TEST(CheckMatrix, TiledCheckMatchesThePlainOneWithFaultsAnywhere) {
  std::mt19937 random(99);
  for (int round = 0; round < 300; ++round) {
    const auto size = static_cast<std::int32_t>(1 + random() % 150);
    const auto n = static_cast<std::size_t>(size);
    Cells cells(n * n, 0);
    for (std::size_t r = 0; r < n; ++r) {
      for (std::size_t c = r + 1; c < n; ++c) {
        const std::int32_t value = random() % 3 == 0 ? 1 : (random() % 50 == 0 ? -7 : 0);
        cells[c * n + r] = cells[r * n + c] = value;
      }
    }
    const std::size_t at = random() % (n * n);
    switch (round % 4) {
      case 0:
        cells[at] += 1;
        break;
      case 1:
        cells[at] = 2;
        break;
      case 2:
        cells[at] = cells[at];
        break;
      default:
        cells[at] = -cells[at];
        break;
    }
    EXPECT_EQ(usableAsTheProgramReadsIt(test::matrixText(size, cells), size, kMatrixChunkBytes),
              test::literalCheck(cells, size))
        << "size " << size << " at " << at;
  }
}

}  // namespace
}  // namespace chemins
