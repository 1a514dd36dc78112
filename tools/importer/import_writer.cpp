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

// The matrix goes to the stream in blocks of kMatrixBlock bytes, each handed
// over whole to a stream left unbuffered: it then writes each in one call,
// and every write but the last covers whole pages of the file, which the
// page cache takes at the speed of a copy. Rows of a few KiB handed over one
// by one cost two writes each, the second across a page; a buffered stream
// would split each block at its own buffer's end.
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

// A row whose cells are all 0 or 1 is the blank row "0 0 ... 0\n" with some
// 0s turned into 1s, put back once the row is written.
bool writePlainRow(MatrixBlocks& blocks, std::string& row, const std::uint32_t* neighbours,
                   std::size_t count) {
  for (std::size_t k = 0; k < count; ++k) row[2 * std::size_t{neighbours[k]}] = '1';
  const bool written = put(blocks, row.data(), row.size());
  for (std::size_t k = 0; k < count; ++k) row[2 * std::size_t{neighbours[k]}] = '0';
  return written;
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

bool writeMatrix(std::FILE* file, const Network& network) {
  std::string row(2 * std::size_t{network.size}, ' ');
  for (std::size_t k = 0; k < row.size(); k += 2) row[k] = '0';
  if (!row.empty()) row.back() = '\n';
  std::vector<std::pair<std::uint32_t, std::int32_t>> cells;
  MatrixBlocks blocks{file};
  // Only the speed depends on it: a stream that keeps its buffer writes the same bytes.
  static_cast<void>(std::setvbuf(file, nullptr, _IONBF, 0));
  for (std::uint32_t point = 0; point < network.size; ++point) {
    const std::uint32_t begin = network.starts[point];
    const std::uint32_t end = network.starts[point + 1];
    const bool plain = std::all_of(network.values.begin() + begin, network.values.begin() + end,
                                   [](std::int32_t value) { return value == 1; });
    const bool written = plain ? writePlainRow(blocks, row, network.neighbours.data() + begin, end - begin)
                               : writeValuedRow(blocks, network, point, cells);
    if (!written) return false;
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
