#include "graphviz_child.h"

#include <fcntl.h>
#include <graphviz/cgraph.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>

#include "system_reason.h"

namespace chemins::importer {

namespace {

DotGraph failed(std::string error) {
  DotGraph graph;
  graph.error = std::move(error);
  return graph;
}

struct GraphClose {
  void operator()(Agraph_t* graph) const { agclose(graph); }
};
using Graph = std::unique_ptr<Agraph_t, GraphClose>;

// Graphviz takes attribute names as modifiable strings.
std::string attribute(void* object, const char* name) {
  std::string key(name);
  const char* value = agget(object, key.data());
  return value == nullptr ? std::string() : std::string(value);
}

// The last error Graphviz met, its own words, on one line.
std::string parseError() {
  char* message = aglasterr();
  std::string text = message == nullptr ? std::string("fichier Graphviz illisible") : std::string(message);
  std::free(message);
  std::replace(text.begin(), text.end(), '\n', ' ');
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return "Graphviz ne peut lire ce fichier : " + text;
}

// The text Graphviz reads, handed over as its reader asks for it.
struct MemoryText {
  std::string_view text;
  std::size_t at = 0;
};

int readSome(void* channel, char* buffer, int size) {
  MemoryText& input = *static_cast<MemoryText*>(channel);
  const std::size_t count = std::min(input.text.size() - input.at, static_cast<std::size_t>(size));
  std::copy_n(input.text.data() + input.at, count, buffer);
  input.at += count;
  return static_cast<int>(count);
}

// The child's discipline: Graphviz's own allocator, each refusal of which is
// told to the parent (a byte 'M' on the status pipe) before cgraph goes on
// with it. The discipline is the first member, so that cgraph's pointer to it
// leads back to the whole.
struct ChildDiscipline {
  Agdisc_t discipline;
  Agmemdisc_t memory;
  Agiodisc_t input;
  int status;
  void* inner = nullptr;
};

void* openMemory(Agdisc_t* discipline) {
  ChildDiscipline& child = *reinterpret_cast<ChildDiscipline*>(discipline);
  child.inner = AgMemDisc.open != nullptr ? AgMemDisc.open(discipline) : nullptr;
  return &child;
}

void* noted(ChildDiscipline& child, void* block) {
  if (block == nullptr && ::write(child.status, "M", 1) < 0) ::_exit(3);
  return block;
}

void* allocate(void* state, std::size_t bytes) {
  ChildDiscipline& child = *static_cast<ChildDiscipline*>(state);
  return noted(child, AgMemDisc.alloc(child.inner, bytes));
}

void* resize(void* state, void* block, std::size_t old, std::size_t bytes) {
  ChildDiscipline& child = *static_cast<ChildDiscipline*>(state);
  return noted(child, AgMemDisc.resize(child.inner, block, old, bytes));
}

void release(void* state, void* block) { AgMemDisc.free(static_cast<ChildDiscipline*>(state)->inner, block); }

// Graphviz's own allocator may have nothing to close.
void closeMemory(void* state) {
  if (AgMemDisc.close != nullptr) AgMemDisc.close(static_cast<ChildDiscipline*>(state)->inner);
}

// The nodes of the graph in the order of the file, with the attributes the
// importer reads, and its edges in the order of the file.
void describeGraph(Agraph_t* graph, DotGraph& described) {
  described.name = agnameof(graph);
  described.directed = agisdirected(graph);
  described.charset = attribute(graph, "charset");
  std::unordered_map<Agnode_t*, std::uint32_t> index;
  for (Agnode_t* node = agfstnode(graph); node != nullptr; node = agnxtnode(graph, node)) {
    std::string key("label");
    char* label = agget(node, key.data());
    index.emplace(node, static_cast<std::uint32_t>(described.nodes.size()));
    described.nodes.push_back({agnameof(node), label == nullptr ? std::string() : std::string(label),
                               label != nullptr && aghtmlstr(label) != 0, attribute(node, "shape")});
  }
  std::vector<Agedge_t*> edges;
  for (Agnode_t* node = agfstnode(graph); node != nullptr; node = agnxtnode(graph, node)) {
    for (Agedge_t* edge = agfstout(graph, node); edge != nullptr; edge = agnxtout(graph, edge)) {
      edges.push_back(edge);
    }
  }
  std::sort(edges.begin(), edges.end(), [](Agedge_t* a, Agedge_t* b) { return AGSEQ(a) < AGSEQ(b); });
  for (Agedge_t* edge : edges) {
    described.edges.push_back({index.at(agtail(edge)), index.at(aghead(edge)), attribute(edge, "valeur")});
  }
}

// Every graph read, to the end of the text: Graphviz's reader keeps what it
// read ahead for the next call, which must not find the rest of this file.
DotGraph describeAll(std::string_view text, Agdisc_t& discipline, MemoryText& input) {
  agseterr(AGMAX);
  agreseterrors();
  input.text = text;
  DotGraph described;
  Graph first;
  for (;;) {
    Graph graph(agread(&input, &discipline));
    if (agerrors() > 0) return failed(parseError());
    if (!graph) break;
    ++described.count;
    if (!first) first = std::move(graph);
  }
  if (first) describeGraph(first.get(), described);
  return described;
}

// The description as bytes: counts and lengths as 8 bytes, strings as they
// are, then a last byte that says it is all there.
void putNumber(std::string& bytes, std::uint64_t number) {
  bytes.append(reinterpret_cast<const char*>(&number), sizeof number);
}

void putText(std::string& bytes, const std::string& text) {
  putNumber(bytes, text.size());
  bytes += text;
}

std::string encoded(const DotGraph& graph) {
  std::string bytes;
  putText(bytes, graph.error);
  putNumber(bytes, graph.count);
  putText(bytes, graph.name);
  putNumber(bytes, graph.directed ? 1 : 0);
  putText(bytes, graph.charset);
  putNumber(bytes, graph.nodes.size());
  for (const DotNode& node : graph.nodes) {
    putText(bytes, node.id);
    putText(bytes, node.label);
    putNumber(bytes, node.htmlLabel ? 1 : 0);
    putText(bytes, node.shape);
  }
  putNumber(bytes, graph.edges.size());
  for (const DotEdge& edge : graph.edges) {
    putNumber(bytes, edge.tail);
    putNumber(bytes, edge.head);
    putText(bytes, edge.value);
  }
  return bytes + "F";
}

struct Reader {
  std::string_view bytes;
  bool good = true;
  std::uint64_t number() {
    std::uint64_t value = 0;
    if (bytes.size() < sizeof value) {
      good = false;
      return 0;
    }
    std::memcpy(&value, bytes.data(), sizeof value);
    bytes.remove_prefix(sizeof value);
    return value;
  }
  std::string text() {
    const std::uint64_t length = number();
    if (length > bytes.size()) {
      good = false;
      return {};
    }
    std::string value(bytes.substr(0, length));
    bytes.remove_prefix(length);
    return value;
  }
};

bool decode(std::string_view bytes, DotGraph& graph) {
  Reader in{bytes};
  graph.error = in.text();
  graph.count = static_cast<std::uint32_t>(in.number());
  graph.name = in.text();
  graph.directed = in.number() != 0;
  graph.charset = in.text();
  for (std::uint64_t k = 0, nodes = in.number(); in.good && k < nodes; ++k) {
    DotNode node{in.text(), in.text(), false, {}};
    node.htmlLabel = in.number() != 0;
    node.shape = in.text();
    graph.nodes.push_back(std::move(node));
  }
  for (std::uint64_t k = 0, edges = in.number(); in.good && k < edges; ++k) {
    DotEdge edge{static_cast<std::uint32_t>(in.number()), static_cast<std::uint32_t>(in.number()), {}};
    edge.value = in.text();
    in.good = in.good && edge.tail < graph.nodes.size() && edge.head < graph.nodes.size();
    graph.edges.push_back(std::move(edge));
  }
  return in.good && in.bytes == "F";
}

bool sendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::write(fd, bytes.data(), bytes.size());
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// The child parses and sends the description, then leaves by _exit, so that
// nothing of the parent's runs twice. Graphviz's own complaints go nowhere:
// its words on the error come back in the description.
[[noreturn]] void parseInChild(std::string_view text, int data, int status) {
  const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (nowhere >= 0) ::dup2(nowhere, STDERR_FILENO);
  ChildDiscipline child{{},
                        {openMemory, allocate, resize, release, closeMemory},
                        {readSome, AgIoDisc.putstr, AgIoDisc.flush},
                        status};
  child.discipline = {&child.memory, &AgIdDisc, &child.input};
  MemoryText input;
  try {
    const std::string bytes = encoded(describeAll(text, child.discipline, input));
    ::_exit(sendAll(data, bytes) ? 0 : 1);
  } catch (const std::bad_alloc&) {
    if (::write(status, "M", 1) < 0) ::_exit(3);
    ::_exit(1);
  }
}

// Everything the child sends on one pipe, until it closes it.
std::string receiveAll(int fd) {
  std::string bytes;
  char chunk[65536];
  for (ssize_t got = 0; (got = ::read(fd, chunk, sizeof chunk)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
  return bytes;
}

}  // namespace

DotGraph parseDot(std::string_view text) {
  int data[2];
  int status[2];
  if (::pipe2(data, O_CLOEXEC) != 0)
    return failed("impossible de lancer le lecteur de Graphviz : " + file_checks::systemReason(errno));
  if (::pipe2(status, O_CLOEXEC | O_NONBLOCK) != 0) {
    const int error = errno;
    ::close(data[0]);
    ::close(data[1]);
    return failed("impossible de lancer le lecteur de Graphviz : " + file_checks::systemReason(error));
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(data[0]);
    ::close(status[0]);
    parseInChild(text, data[1], status[1]);
  }
  const int forkError = errno;
  ::close(data[1]);
  ::close(status[1]);
  const std::string bytes = child > 0 ? receiveAll(data[0]) : std::string();
  ::close(data[0]);
  int ended = 0;
  while (child > 0 && ::waitpid(child, &ended, 0) < 0 && errno == EINTR) {
  }
  char shortage = 0;
  const bool refused = ::read(status[0], &shortage, 1) == 1;
  ::close(status[0]);
  if (child < 0)
    return failed("impossible de lancer le lecteur de Graphviz : " + file_checks::systemReason(forkError));
  DotGraph graph;
  if (WIFEXITED(ended) && WEXITSTATUS(ended) == 0 && decode(bytes, graph)) return graph;
  if (refused) throw std::bad_alloc();
  return failed(WIFSIGNALED(ended) ? "le lecteur de Graphviz s'est arrêté sur ce fichier (signal " +
                                         std::to_string(WTERMSIG(ended)) + ")"
                                   : "le lecteur de Graphviz n'a pas pu rendre ce qu'il a lu");
}

}  // namespace chemins::importer
