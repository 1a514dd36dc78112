// Micro-benchmarks of each stage on data held in memory: the matrix reader,
// the check beside one plain pass over the same cells, the whole search on
// each generated family, and the edge writer in both forms.
//   build/bench/chemins-bench --benchmark_min_time=1
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "edge_report.h"
#include "families.h"
#include "layered_search.h"
#include "matrix_file.h"
#include "names_file.h"
#include "run_state.h"

namespace {

using chemins::RunState;

std::string matrixBytes(const chemins::bench::Graph& graph, bool crlf) {
  char* text = nullptr;
  std::size_t length = 0;
  std::FILE* file = open_memstream(&text, &length);
  chemins::bench::writeMatrix(file, graph, crlf);
  std::fclose(file);
  std::string bytes(text, length);
  std::free(text);
  return bytes;
}

// Graphs are costly to make: each family and size is made once.
const chemins::bench::Graph& graphOf(const std::string& family, std::int32_t points) {
  static std::map<std::pair<std::string, std::int32_t>, chemins::bench::Graph> made;
  auto [at, fresh] = made.try_emplace({family, points});
  if (fresh) at->second = chemins::bench::makeFamily(family, points, 1);
  return at->second;
}

// Reads into cells already touched, so that page faults stay out of the
// figure, and notes the nonzero cells as the program does.
void readInto(benchmark::State& loop, std::string bytes, std::int32_t points) {
  const auto count = static_cast<std::size_t>(points) * static_cast<std::size_t>(points);
  std::vector<std::int32_t> cells(count, 0);
  for (auto _ : loop) {
    chemins::NonzeroCells nonzero{chemins::NonzeroCells::Listing::Listed, chemins::sparseLimit(points), {}};
    std::FILE* file = fmemopen(bytes.data(), bytes.size(), "r");
    benchmark::DoNotOptimize(
        chemins::readCells(file, cells.data(), count, chemins::kMatrixChunkBytes, &nonzero));
    std::fclose(file);
    benchmark::ClobberMemory();
  }
  loop.SetBytesProcessed(loop.iterations() * static_cast<std::int64_t>(bytes.size()));
}

void BM_ReadUsualLayout(benchmark::State& loop) {
  const bool crlf = loop.range(0) != 0;
  const auto& graph = graphOf("sparse", 3000);
  readInto(loop, matrixBytes(graph, crlf), graph.size);
  loop.SetLabel(crlf ? "CR LF" : "LF");
}
BENCHMARK(BM_ReadUsualLayout)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ReadFamily(benchmark::State& loop, const char* family) {
  const auto& graph = graphOf(family, 5000);
  readInto(loop, matrixBytes(graph, false), graph.size);
}

// The reading as a run does it: into fresh storage from the system, whose
// pages are faulted in by the reading itself.
void BM_ReadFamilyFresh(benchmark::State& loop, const char* family) {
  const auto& graph = graphOf(family, 5000);
  std::string bytes = matrixBytes(graph, false);
  for (auto _ : loop) {
    RunState state;
    state.size = graph.size;
    chemins::createStorage(state);
    std::FILE* file = fmemopen(bytes.data(), bytes.size(), "r");
    benchmark::DoNotOptimize(chemins::readMatrix(state, file));
    std::fclose(file);
  }
  loop.SetBytesProcessed(loop.iterations() * static_cast<std::int64_t>(bytes.size()));
}

// The state as the program has it before the search: the matrix read from
// its text, with the reader's list of nonzero cells.
void prepareState(RunState& state, std::string& captured, const chemins::bench::Graph& graph) {
  state.size = graph.size;
  state.out.captured = &captured;
  chemins::createStorage(state);
  std::string bytes = matrixBytes(graph, false);
  std::FILE* file = fmemopen(bytes.data(), bytes.size(), "r");
  chemins::readMatrix(state, file);
  std::fclose(file);
}

// The whole search, from the reader's list to the last line; the search
// consumes the list, so it is put back between iterations.
void BM_Search(benchmark::State& loop, const char* family) {
  RunState state;
  std::string captured;
  prepareState(state, captured, graphOf(family, 5000));
  const chemins::NonzeroCells noted = state.storage.nonzero;
  for (auto _ : loop) {
    loop.PauseTiming();
    state.storage.nonzero = noted;
    captured.clear();
    loop.ResumeTiming();
    chemins::searchLayers(state);
    chemins::flushOutput(state.out);
  }
  loop.counters["output_bytes"] = static_cast<double>(captured.size());
}

#define FAMILY_BENCHMARKS(name)                                                      \
  BENCHMARK_CAPTURE(BM_ReadFamily, name, #name)->Unit(benchmark::kMillisecond);      \
  BENCHMARK_CAPTURE(BM_ReadFamilyFresh, name, #name)->Unit(benchmark::kMillisecond); \
  BENCHMARK_CAPTURE(BM_Search, name, #name)->Unit(benchmark::kMillisecond);
FAMILY_BENCHMARKS(path)
FAMILY_BENCHMARKS(grid)
FAMILY_BENCHMARKS(sparse)
FAMILY_BENCHMARKS(dense)
FAMILY_BENCHMARKS(layered)

// The cells in storage like the program's: from the system, with huge pages.
chemins::CellBlock symmetricCells(std::int32_t points) {
  const auto& graph = graphOf("sparse", points);
  chemins::CellBlock cells = chemins::allocateZeroedCells(graph.joined.size());
  std::copy(graph.joined.begin(), graph.joined.end(), cells.get());
  return cells;
}

void BM_Check(benchmark::State& loop) {
  const auto points = static_cast<std::int32_t>(loop.range(0));
  const chemins::CellBlock cells = symmetricCells(points);
  for (auto _ : loop) benchmark::DoNotOptimize(chemins::checkCells(cells.get(), points));
  loop.SetBytesProcessed(loop.iterations() * points * points * 4);
}
BENCHMARK(BM_Check)->Arg(2000)->Arg(6000)->Unit(benchmark::kMillisecond);

// One sequential pass over the same cells: the yardstick for the check.
void BM_SequentialPass(benchmark::State& loop) {
  const auto points = static_cast<std::int32_t>(loop.range(0));
  const chemins::CellBlock cells = symmetricCells(points);
  const std::int32_t* begin = cells.get();
  for (auto _ : loop) benchmark::DoNotOptimize(std::accumulate(begin, begin + points * points, 0U));
  loop.SetBytesProcessed(loop.iterations() * points * points * 4);
}
BENCHMARK(BM_SequentialPass)->Arg(2000)->Arg(6000)->Unit(benchmark::kMillisecond);

// A million edges per iteration, written through the buffered writer to
// /dev/null; the named form reads every name from an in-memory names file.
void BM_WriteEdges(benchmark::State& loop) {
  const bool named = loop.range(0) != 0;
  constexpr std::int32_t kPoints = 100000;
  RunState state;
  state.size = kPoints;
  state.namesAnswer = named ? 1 : 0;
  state.nameWidth = chemins::bench::kNameWidth;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> sink(std::fopen("/dev/null", "wb"), std::fclose);
  state.out.file = sink.get();
  if (named) {
    std::FILE* names = std::tmpfile();
    chemins::bench::writeNames(names, kPoints);
    std::rewind(names);
    state.namesFile.stream.reset(names);
    chemins::loadNames(state);
  }
  for (auto _ : loop) {
    for (std::int32_t edge = 0; edge < 1000000; ++edge) {
      chemins::reportEdge(state, edge % kPoints, (edge * 7 + 3) % kPoints);
    }
    chemins::flushOutput(state.out);
  }
  loop.SetItemsProcessed(static_cast<std::int64_t>(loop.iterations()) * 1000000);
  loop.SetLabel(named ? "named" : "numbered");
}
BENCHMARK(BM_WriteEdges)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Ten million numbered edge texts into a real file.
void BM_WriteEdgesToFile(benchmark::State& loop) {
  RunState state;
  std::size_t bytes = 0;
  for (auto _ : loop) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), std::fclose);
    state.out.file = file.get();
    for (std::int32_t edge = 0; edge < 10000000; ++edge) {
      chemins::reportEdge(state, edge % 100000, (edge * 7 + 3) % 100000);
    }
    chemins::flushOutput(state.out);
    bytes += static_cast<std::size_t>(std::ftell(file.get()));
  }
  loop.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_WriteEdgesToFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
