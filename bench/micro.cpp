// Micro-benchmarks of each stage on data held in memory: the matrix reader,
// the check, the whole search on each generated family with each SIMD path
// this processor has, the search on a lollipop beside the literal size x size
// loops per layer, and the edge writer in both forms. Built by the tests
// preset (cmake --preset tests && cmake --build --preset tests), then:
//   build/tests/bench/chemins-bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "edge_report.h"
#include "families.h"
#include "layered_search.h"
#include "matrix_check.h"
#include "matrix_file.h"
#include "names_file.h"
#include "reference.h"
#include "run_state.h"
#include "thread_pool.h"

namespace {

using chemins::RunState;

std::string matrixBytes(const chemins::bench::Graph& graph, bool crlf) {
  char* text = nullptr;
  std::size_t length = 0;
  std::FILE* file = open_memstream(&text, &length);
  chemins::bench::writeMatrix(file, graph, {crlf, 1, false});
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

// Reads the text of `graph` into the fresh `matrix` through a pipe, written
// as it is read, so that a large matrix never has its text in memory.
void readGraph(chemins::Matrix& matrix, const chemins::bench::Graph& graph) {
  int ends[2];
  if (pipe(ends) != 0) std::abort();
  std::thread writer([&graph, out = ends[1]] {
    std::FILE* file = fdopen(out, "wb");
    chemins::bench::writeMatrix(file, graph, {});
    std::fclose(file);
  });
  chemins::MatrixInput input;
  input.fd = ends[0];
  chemins::fillMatrix(matrix, input, chemins::ReadMode::Whole);
  char rest[4096];
  while (read(ends[0], rest, sizeof rest) > 0) {
  }
  writer.join();
  close(ends[0]);
}

// Reads from memory into a fresh matrix, as a run does, so that the first
// touch of its pages is part of the figure.
void readInto(benchmark::State& loop, const std::string& bytes, std::int32_t points) {
  for (auto _ : loop) {
    chemins::Matrix matrix;
    chemins::createMatrix(matrix, points);
    chemins::MatrixInput input;
    input.memory = bytes;
    benchmark::DoNotOptimize(chemins::fillMatrix(matrix, input));
  }
  loop.SetBytesProcessed(loop.iterations() * static_cast<std::int64_t>(bytes.size()));
}

// Sparse graphs in the usual layout: range(0) points, LF or CR LF.
void BM_ReadUsualLayout(benchmark::State& loop) {
  const bool crlf = loop.range(1) != 0;
  const auto& graph = graphOf("sparse", static_cast<std::int32_t>(loop.range(0)));
  readInto(loop, matrixBytes(graph, crlf), graph.size);
  loop.SetLabel(crlf ? "CR LF" : "LF");
}
BENCHMARK(BM_ReadUsualLayout)
    ->ArgsProduct({{3000, 10000}, {0, 1}})
    ->ArgNames({"points", "crlf"})
    ->Unit(benchmark::kMillisecond);

void BM_ReadFamily(benchmark::State& loop, const std::string& family) {
  const auto& graph = graphOf(family, 5000);
  readInto(loop, matrixBytes(graph, false), graph.size);
}

// The matrix as the program holds it, read from the text of a sparse graph.
void BM_Check(benchmark::State& loop) {
  const auto& graph = graphOf("sparse", static_cast<std::int32_t>(loop.range(0)));
  chemins::Matrix matrix;
  chemins::createMatrix(matrix, graph.size);
  readGraph(matrix, graph);
  for (auto _ : loop) benchmark::DoNotOptimize(chemins::checkCells(matrix));
  loop.SetItemsProcessed(loop.iterations() * graph.size * graph.size);
}
BENCHMARK(BM_Check)->Arg(2000)->Arg(6000)->Arg(20000)->Unit(benchmark::kMillisecond);

// A dense graph, every column held as bits, checked on one thread: the tiles
// of 64 x 64 bits and their mirrors, the whole plane read.
void BM_CheckDense(benchmark::State& loop) {
  const auto& graph = graphOf("dense", static_cast<std::int32_t>(loop.range(0)));
  chemins::Matrix matrix;
  chemins::createMatrix(matrix, graph.size);
  readGraph(matrix, graph);
  for (auto _ : loop) benchmark::DoNotOptimize(chemins::checkCells(matrix, 1));
  loop.SetBytesProcessed(loop.iterations() * static_cast<std::int64_t>(chemins::planeBytes(matrix)));
}
BENCHMARK(BM_CheckDense)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Every cell of `graph`, column-major, as the program reads them.
std::vector<std::int32_t> cellsOf(const chemins::bench::Graph& graph) {
  RunState state;
  state.size = graph.size;
  chemins::createStorage(state.storage, state.size);
  readGraph(state.storage.matrix, graph);
  std::vector<std::int32_t> cells;
  for (std::int32_t column = 0; column < graph.size; ++column) {
    for (std::int32_t row = 0; row < graph.size; ++row) cells.push_back(chemins::cellAt(state, row, column));
  }
  return cells;
}

// The search's text on `graph` with `kernel`; `layers` says how many it took.
std::string searchText(const chemins::bench::Graph& graph, chemins::SimdPath kernel, std::int64_t& layers) {
  RunState state;
  std::string captured;
  state.size = graph.size;
  state.kernel = kernel;
  state.out.captured = &captured;
  chemins::createStorage(state.storage, state.size);
  readGraph(state.storage.matrix, graph);
  layers = chemins::printSearch(state, chemins::EdgeForm::Numbered).layers;
  chemins::flushOutput(state.out);
  return captured;
}

// The literal loops cost about layers x size x size steps: beyond this many,
// a graph of the same family and fewer points is checked instead.
constexpr double kReferenceSteps = 5e8;
constexpr std::int32_t kCheckedPoints = 400;

// The literal loops' text on a graph, made once for all the kernels.
const std::string& literalText(const std::string& family, std::int32_t points) {
  static std::map<std::pair<std::string, std::int32_t>, std::string> made;
  auto [at, fresh] = made.try_emplace({family, points});
  const chemins::bench::Graph& graph = graphOf(family, points);
  if (fresh) at->second = chemins::test::literalSearch(graph.size, cellsOf(graph));
  return at->second;
}

// Whether the search with `kernel` prints what the literal loops of the rules
// print, on the graph that is timed when they can afford it.
bool agreesWithReference(const std::string& family, std::int32_t points, chemins::SimdPath kernel) {
  const chemins::bench::Graph& graph = graphOf(family, points);
  std::int64_t layers = 0;
  const std::string text = searchText(graph, kernel, layers);
  const double size = graph.size;
  if (static_cast<double>(layers) * size * size <= kReferenceSteps) {
    return text == literalText(family, points);
  }
  return searchText(graphOf(family, kCheckedPoints), kernel, layers) == literalText(family, kCheckedPoints);
}

// The whole search, from the first layer to the last line, its output thrown
// away through the buffered writer, once its text has been checked against
// the literal loops.
void BM_Search(benchmark::State& loop, const std::string& family, std::int32_t points,
               chemins::SimdPath kernel, unsigned threads) {
  if (!agreesWithReference(family, points, kernel)) {
    loop.SkipWithError("the search differs from the literal loops of the rules");
    return;
  }
  RunState state;
  state.size = graphOf(family, points).size;
  state.kernel = kernel;
  state.searchThreads = threads;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> sink(std::fopen("/dev/null", "wb"), std::fclose);
  state.out.file = sink.get();
  chemins::createStorage(state.storage, state.size);
  readGraph(state.storage.matrix, graphOf(family, points));
  chemins::SearchEnd end;
  for (auto _ : loop) {
    end = chemins::printSearch(state, chemins::EdgeForm::Numbered);
    chemins::flushOutput(state.out);
  }
  loop.counters["layers"] = static_cast<double>(end.layers);
}

// The same search by the literal loops of the rules, size x size per layer.
void BM_LiteralSearch(benchmark::State& loop, const std::string& family, std::int32_t points) {
  const auto& graph = graphOf(family, points);
  const std::vector<std::int32_t> cells = cellsOf(graph);
  for (auto _ : loop) benchmark::DoNotOptimize(chemins::test::literalSearch(graph.size, cells));
}

// One hand-over of a task that does nothing to the pool's threads and back:
// what sharing a layer costs beyond its work, against which the work a layer
// needs to be shared (kSharedLayerWords) was chosen.
void BM_PoolHandOver(benchmark::State& loop) {
  chemins::ThreadPool pool;
  const chemins::PoolStopper stopper{pool};
  chemins::startPool(pool, static_cast<unsigned>(loop.range(0)));
  for (auto _ : loop)
    chemins::runParts(
        pool, [](void*, unsigned, unsigned) {}, nullptr);
  loop.counters["threads"] = pool.parts;
}
BENCHMARK(BM_PoolHandOver)->Arg(2)->Arg(4)->Arg(8)->Arg(16)->UseRealTime();

// A million edges per iteration, written through the buffered writer to
// /dev/null; the named form reads every name from an in-memory names file.
void BM_WriteEdges(benchmark::State& loop) {
  const bool named = loop.range(0) != 0;
  constexpr std::int32_t kPoints = 100000;
  RunState state;
  state.size = kPoints;
  state.nameWidth = chemins::bench::kNameWidth;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> sink(std::fopen("/dev/null", "wb"), std::fclose);
  state.out.file = sink.get();
  if (named) {
    std::FILE* names = std::tmpfile();
    chemins::bench::writeNames(names, kPoints);
    std::rewind(names);
    state.namesFile.stream.reset(names);
    chemins::loadNameRecords(state);
  }
  chemins::Printer printer =
      chemins::printerOf(state.out, named ? chemins::EdgeForm::Named : chemins::EdgeForm::Numbered,
                         chemins::namesOf(state), kPoints);
  const chemins::SearchSink edges = chemins::printerSink(printer);
  for (auto _ : loop) {
    for (std::int32_t edge = 0; edge < 1000000; ++edge) {
      edges.edge(edges.context, edge % kPoints, (edge * 7 + 3) % kPoints, 1);
    }
    chemins::flushOutput(state.out);
  }
  loop.SetItemsProcessed(static_cast<std::int64_t>(loop.iterations()) * 1000000);
  loop.SetLabel(named ? "named" : "numbered");
}
BENCHMARK(BM_WriteEdges)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Ten million numbered edge texts into a new file, in wall-clock time, as dd
// writing as many bytes is timed (bench/write.sh): the writer thread's part
// is counted, and the file's removal is not, as dd's copy is removed between
// its runs and not within them.
void BM_WriteEdgesToFile(benchmark::State& loop) {
  chemins::Output out;
  chemins::Printer printer = chemins::printerOf(out, chemins::EdgeForm::Numbered, {}, 100000);
  const chemins::SearchSink edges = chemins::printerSink(printer);
  std::size_t bytes = 0;
  for (auto _ : loop) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), std::fclose);
    out = chemins::Output{};  // its blocks counted from the new file's start
    out.file = file.get();
    for (std::int32_t edge = 0; edge < 10000000; ++edge) {
      edges.edge(edges.context, edge % 100000, (edge * 7 + 3) % 100000, 1);
    }
    chemins::flushOutput(out);
    bytes += static_cast<std::size_t>(std::ftell(file.get()));
    loop.PauseTiming();
    out = chemins::Output{};
    file.reset();
    loop.ResumeTiming();
  }
  loop.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_WriteEdgesToFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// The family benchmarks, and a search benchmark for each kernel this
// processor can run. The lollipop of 2,000 points (a clique of 1,000 holding
// point 1, then a path of 1,000) runs beside the literal loops, whose figure
// divided by the search's is how much the search saves.
void registerFamilyBenchmarks() {
  using chemins::SimdPath;
  for (const std::string& family : chemins::bench::familyNames()) {
    benchmark::RegisterBenchmark(("BM_ReadFamily/" + family).c_str(), BM_ReadFamily, family)
        ->Unit(benchmark::kMillisecond);
  }
  for (const SimdPath kernel : chemins::kSimdPaths) {
    if (!chemins::simdAvailable(kernel)) continue;
    const std::string kernelName = chemins::simdPathName(kernel);
    for (const std::string& family : chemins::bench::familyNames()) {
      benchmark::RegisterBenchmark(("BM_Search/" + family + "/" + kernelName).c_str(), BM_Search, family,
                                   5000, kernel, 1)
          ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark((std::string("BM_Search/lollipop-2000/") + kernelName).c_str(), BM_Search,
                                 "lollipop", 2000, kernel, 1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("BM_Search/lollipop-8000/") + kernelName).c_str(), BM_Search,
                                 "lollipop", 8000, kernel, 1)
        ->Unit(benchmark::kMillisecond);
  }
  // Large layers shared among threads (wall-clock time), and the tiny layers
  // of a long path: its points visited are the sum of the layers' ranges,
  // about 20,000^2 / 2, so that its time / 2e8 is the cost of one.
  for (const unsigned threads : {2u, 4u, 8u, 16u}) {
    benchmark::RegisterBenchmark(("BM_Search/lollipop-8000/threads:" + std::to_string(threads)).c_str(),
                                 BM_Search, "lollipop", 8000, SimdPath::Best, threads)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  benchmark::RegisterBenchmark("BM_Search/path-20000", BM_Search, "path", 20000, SimdPath::Best, 1)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_LiteralSearch/lollipop-2000", BM_LiteralSearch, "lollipop", 2000)
      ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  registerFamilyBenchmarks();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
