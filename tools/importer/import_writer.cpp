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
// and every write but the last covers whole aligned blocks of the file, which
// the page cache takes in large folios at the speed of a copy (writes of
// whole rows, ending anywhere in a page, took the kernel a fifth longer). Rows of a
// few KiB handed over one by one cost two writes each, the second across a
// page; a buffered stream would split each block at its own buffer's end.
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

// A run of rows whose cells are all 0 or 1 is the text of blank rows
// "0 0 ... 0\n" with some 0s turned into 1s. Its bytes go out in the same
// blocks as the rest, but a block lying wholly in the run is written from the
// pattern itself: a window of kMatrixBlock bytes of blank rows, starting at the
// right place in a row, takes its 1s for the write and loses them after it.
// The bytes are then copied once, by the kernel, and the writes stay whole
// blocks at the same places in the file.
struct BlankRows {
  std::size_t length = 0;
  std::vector<char> pattern;
};

BlankRows blankRows(std::uint32_t size) {
  BlankRows rows;
  rows.length = 2 * std::size_t{size};
  if (rows.length == 0) return rows;
  rows.pattern.resize(rows.length + kMatrixBlock);
  for (std::size_t k = 0; k < rows.length; k += 2) {
    rows.pattern[k] = '0';
    rows.pattern[k + 1] = ' ';
  }
  rows.pattern[rows.length - 1] = '\n';
  for (std::size_t k = rows.length; k < rows.pattern.size(); k += rows.length) {
    std::copy_n(rows.pattern.data(), std::min(rows.length, rows.pattern.size() - k), rows.pattern.data() + k);
  }
  return rows;
}

// Bytes from .. from + count of the run of rows starting at point first, in
// the window of the pattern that starts at from % length: its 1s set to mark.
char* markWindow(BlankRows& rows, const Network& network, std::uint32_t first, std::size_t from,
                 std::size_t count, char mark) {
  char* window = rows.pattern.data() + from % rows.length;
  for (std::size_t row = from / rows.length; row * rows.length < from + count; ++row) {
    const std::uint32_t point = first + static_cast<std::uint32_t>(row);
    for (std::uint32_t k = network.starts[point]; k < network.starts[point + 1]; ++k) {
      const std::size_t at = row * rows.length + 2 * std::size_t{network.neighbours[k]};
      if (at >= from && at < from + count) window[at - from] = mark;
    }
  }
  return window;
}

// The plain rows first .. end: whole blocks from the pattern, the parts that
// share a block with other rows through put.
bool writePlainRows(MatrixBlocks& blocks, BlankRows& rows, const Network& network, std::uint32_t first,
                    std::uint32_t end) {
  const std::size_t total = (end - first) * rows.length;
  for (std::size_t from = 0; from < total;) {
    const std::size_t count = std::min(total - from, kMatrixBlock - blocks.used);
    const char* window = markWindow(rows, network, first, from, count, '1');
    if (count == kMatrixBlock) {
      blocks.written = blocks.written && std::fwrite(window, 1, count, blocks.file) == count;
    } else {
      static_cast<void>(put(blocks, window, count));
    }
    markWindow(rows, network, first, from, count, '0');
    if (!blocks.written) return false;
    from += count;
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

bool writeMatrix(std::FILE* file, const Network& network) {
  BlankRows rows = blankRows(network.size);
  std::vector<std::pair<std::uint32_t, std::int32_t>> cells;
  MatrixBlocks blocks{file};
  // Only the speed depends on it: a stream that keeps its buffer writes the same bytes.
  static_cast<void>(std::setvbuf(file, nullptr, _IONBF, 0));
  for (std::uint32_t point = 0; point < network.size;) {
    std::uint32_t end = point;
    while (end < network.size && plainRow(network, end)) ++end;
    if (end > point && !writePlainRows(blocks, rows, network, point, end)) return false;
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
