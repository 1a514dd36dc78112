#include "import_writer.h"

#include <algorithm>
#include <numeric>

namespace chemins::importer {

Network networkOf(const ImportModel& model, const std::vector<std::uint32_t>& order) {
  Network network;
  network.size = static_cast<std::uint32_t>(model.names.size());
  network.starts.assign(network.size + std::size_t{1}, 0);
  for (const ModelEdge& edge : model.edges) {
    ++network.starts[order[edge.a] + 1];
    ++network.starts[order[edge.b] + 1];
  }
  std::partial_sum(network.starts.begin(), network.starts.end(), network.starts.begin());
  network.neighbours.resize(network.starts.back());
  network.values.resize(network.starts.back());
  std::vector<std::uint32_t> filled(network.starts.begin(), network.starts.end() - 1);
  for (const ModelEdge& edge : model.edges) {
    const std::uint32_t a = order[edge.a];
    const std::uint32_t b = order[edge.b];
    network.neighbours[filled[a]] = b;
    network.values[filled[a]++] = edge.value;
    network.neighbours[filled[b]] = a;
    network.values[filled[b]++] = edge.value;
  }
  return network;
}

std::size_t longestName(const ImportModel& model) {
  std::size_t longest = 0;
  for (const std::string& name : model.names) longest = std::max(longest, name.size());
  return longest;
}

namespace {

// The matrix goes to a stream left unbuffered in writes of about
// kMatrixBlock bytes, each in one call: rows of a few KiB handed over one by
// one would cost a write each, and a buffered stream would split each block
// at its own buffer's end. Rows with other values than 0 and 1 are copied
// into blocks of exactly kMatrixBlock bytes, so that those writes cover whole
// pages of the file.
constexpr std::size_t kMatrixBlock = std::size_t{256} << 10;

struct MatrixBlocks {
  std::FILE* file = nullptr;
  std::vector<char> block = std::vector<char>(kMatrixBlock);
  std::size_t used = 0;
  bool written = true;
};

bool handOver(MatrixBlocks& blocks) {
  blocks.written =
      blocks.written && std::fwrite(blocks.block.data(), 1, blocks.used, blocks.file) == blocks.used;
  blocks.used = 0;
  return blocks.written;
}

bool put(MatrixBlocks& blocks, const char* text, std::size_t length) {
  while (length > 0) {
    const std::size_t part = std::min(length, kMatrixBlock - blocks.used);
    std::copy(text, text + part, blocks.block.data() + blocks.used);
    blocks.used += part;
    text += part;
    length -= part;
    if (blocks.used == kMatrixBlock && !handOver(blocks)) return false;
  }
  return true;
}

// Rows whose cells are all 0 or 1 are made in place, in a block of blank
// rows "0 0 ... 0\n" (as many as fill kMatrixBlock, at least one) whose 0s
// turn into 1s for the rows of one write and back once it is done: the
// bytes are copied once, by the kernel, and the block is never filled again.
struct PlainRows {
  std::size_t length = 0;
  std::size_t capacity = 0;
  std::vector<char> block;
};

PlainRows blankRows(std::uint32_t size) {
  PlainRows rows;
  rows.length = 2 * std::size_t{size};
  rows.capacity = std::max<std::size_t>(1, kMatrixBlock / std::max<std::size_t>(rows.length, 1));
  rows.block.assign(rows.length * rows.capacity, ' ');
  for (std::size_t k = 0; k < rows.block.size(); k += 2) rows.block[k] = '0';
  if (rows.length == 0) return rows;
  for (std::size_t row = 1; row <= rows.capacity; ++row) rows.block[row * rows.length - 1] = '\n';
  return rows;
}

void markRows(PlainRows& rows, const Network& network, std::uint32_t first, std::uint32_t end, char mark) {
  for (std::uint32_t point = first; point < end; ++point) {
    char* row = rows.block.data() + (point - first) * rows.length;
    for (std::uint32_t k = network.starts[point]; k < network.starts[point + 1]; ++k) {
      row[2 * std::size_t{network.neighbours[k]}] = mark;
    }
  }
}

// The plain rows first .. end, in writes of at most rows.capacity rows.
bool writePlainRows(std::FILE* file, PlainRows& rows, const Network& network, std::uint32_t first,
                    std::uint32_t end) {
  while (first < end) {
    const std::uint32_t last = static_cast<std::uint32_t>(std::min<std::size_t>(end, first + rows.capacity));
    markRows(rows, network, first, last, '1');
    const std::size_t bytes = (last - first) * rows.length;
    const bool written = std::fwrite(rows.block.data(), 1, bytes, file) == bytes;
    markRows(rows, network, first, last, '0');
    if (!written) return false;
    first = last;
  }
  return true;
}

bool plainRow(const Network& network, std::uint32_t point) {
  return std::all_of(network.values.begin() + network.starts[point],
                     network.values.begin() + network.starts[point + 1],
                     [](std::int32_t value) { return value == 1; });
}

// A row with other values, cell by cell, its neighbours in ascending order.
bool writeValuedRow(MatrixBlocks& blocks, const Network& network, std::uint32_t point,
                    std::vector<std::pair<std::uint32_t, std::int32_t>>& cells) {
  cells.clear();
  for (std::uint32_t k = network.starts[point]; k < network.starts[point + 1]; ++k) {
    cells.emplace_back(network.neighbours[k], network.values[k]);
  }
  std::sort(cells.begin(), cells.end());
  std::string text;
  std::size_t next = 0;
  for (std::uint32_t column = 0; column < network.size; ++column) {
    const bool linked = next < cells.size() && cells[next].first == column;
    text += linked ? std::to_string(cells[next++].second) : "0";
    text += column + 1 < network.size ? ' ' : '\n';
  }
  return put(blocks, text.data(), text.size());
}

}  // namespace

// Runs of plain rows go out from their own block, the other rows through
// the blocks of put; each run hands the rows before it over first, so the
// order of the rows is kept.
bool writeMatrix(std::FILE* file, const Network& network) {
  PlainRows rows = blankRows(network.size);
  std::vector<std::pair<std::uint32_t, std::int32_t>> cells;
  MatrixBlocks blocks{file};
  // Only the speed depends on it: a stream that keeps its buffer writes the same bytes.
  static_cast<void>(std::setvbuf(file, nullptr, _IONBF, 0));
  for (std::uint32_t point = 0; point < network.size;) {
    std::uint32_t end = point;
    while (end < network.size && plainRow(network, end)) ++end;
    if (end > point && !(handOver(blocks) && writePlainRows(file, rows, network, point, end))) return false;
    if (end < network.size && !writeValuedRow(blocks, network, end, cells)) return false;
    point = end + 1;
  }
  return handOver(blocks) && std::fflush(file) == 0;
}

bool writeNames(std::FILE* file, const ImportModel& model, const std::vector<std::uint32_t>& order) {
  const std::size_t longest = longestName(model);
  std::vector<std::uint32_t> byPoint(order.size());
  for (std::uint32_t point = 0; point < order.size(); ++point) byPoint[order[point]] = point;
  std::string record;
  for (const std::uint32_t point : byPoint) {
    record = model.names[point];
    record.resize(longest, ' ');
    record += "\r\n";
    if (std::fwrite(record.data(), 1, record.size(), file) != record.size()) return false;
  }
  return std::fflush(file) == 0;
}

// A walk over the nonzero cells, as the program's own test of reachability
// goes: any value links.
bool lastReachable(const Network& network) {
  if (network.size == 0) return false;
  std::vector<bool> seen(network.size, false);
  std::vector<std::uint32_t> queue{0};
  seen[0] = true;
  for (std::size_t head = 0; head < queue.size(); ++head) {
    for (std::uint32_t k = network.starts[queue[head]]; k < network.starts[queue[head] + 1]; ++k) {
      if (!seen[network.neighbours[k]]) {
        seen[network.neighbours[k]] = true;
        queue.push_back(network.neighbours[k]);
      }
    }
  }
  return seen[network.size - 1];
}

}  // namespace chemins::importer
