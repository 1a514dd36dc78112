// Micro-benchmarks of each stage on data held in memory: the matrix reader,
// the check beside one plain pass over the same cells, the whole search on
// each generated family, and the edge writer in both forms.
//   build/bench/chemins-bench --benchmark_min_time=1
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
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

// Reads from memory into a fresh matrix, as a run does, so that the first
// touch of its pages is part of the figure.
void readInto(benchmark::State& loop, const std::string& bytes, std::int32_t points) {
  for (auto _ : loop) {
    chemins::Matrix matrix;
    chemins::createMatrix(matrix, points);
    chemins::MatrixInput input;
    input.memory = bytes;
    benchmark::DoNotOptimize(chemins::readCells(matrix, input));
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

// The state as the program has it before the search: the matrix read from
// its text.
void prepareState(RunState& state, std::string& captured, const chemins::bench::Graph& graph) {
  state.size = graph.size;
  state.out.captured = &captured;
  chemins::createStorage(state);
  std::string bytes = matrixBytes(graph, false);
  std::FILE* file = fmemopen(bytes.data(), bytes.size(), "r");
  chemins::readMatrix(state, file);
  std::fclose(file);
}

// The whole search, from the first layer to the last line.
void BM_Search(benchmark::State& loop, const char* family) {
  RunState state;
  std::string captured;
  prepareState(state, captured, graphOf(family, 5000));
  for (auto _ : loop) {
    loop.PauseTiming();
    captured.clear();
    loop.ResumeTiming();
    chemins::searchLayers(state);
    chemins::flushOutput(state.out);
  }
  loop.counters["output_bytes"] = static_cast<double>(captured.size());
}

#define FAMILY_BENCHMARKS(name)                                                 \
  BENCHMARK_CAPTURE(BM_ReadFamily, name, #name)->Unit(benchmark::kMillisecond); \
  BENCHMARK_CAPTURE(BM_Search, name, #name)->Unit(benchmark::kMillisecond);
FAMILY_BENCHMARKS(path)
FAMILY_BENCHMARKS(grid)
FAMILY_BENCHMARKS(sparse)
FAMILY_BENCHMARKS(dense)
FAMILY_BENCHMARKS(layered)

// The matrix as the program holds it, read from the text of a sparse graph.
void BM_Check(benchmark::State& loop) {
  const auto& graph = graphOf("sparse", static_cast<std::int32_t>(loop.range(0)));
  chemins::Matrix matrix;
  chemins::createMatrix(matrix, graph.size);
  const std::string bytes = matrixBytes(graph, false);
  chemins::MatrixInput input;
  input.memory = bytes;
  chemins::readCells(matrix, input);
  for (auto _ : loop) benchmark::DoNotOptimize(chemins::checkCells(matrix));
  loop.SetItemsProcessed(loop.iterations() * graph.size * graph.size);
}
BENCHMARK(BM_Check)->Arg(2000)->Arg(6000)->Arg(20000)->Unit(benchmark::kMillisecond);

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
