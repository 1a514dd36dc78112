// The programs' last word on a shortage of memory, from threads that all run
// short together: in a child process that takes the handlers as a program
// does, sixteen threads are let go at once and each meets the same end. The
// message must come out once whatever the threads do, with the reply's
// status, and nothing may hang; an exception that is no shortage still
// aborts, without the message.
#include "memory_shortage.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support.h"

namespace chemins {
namespace {

constexpr ShortageReply kReply{2, "essai : plus de mémoire\n", 3};
constexpr unsigned kThreads = 16;

enum class End { Throws, Terminates, AsksTooMuch, ThrowsOther };

// What every thread does once let go: a bad_alloc that leaves the thread,
// std::terminate with no exception (an exception that found no room), an
// allocation that cannot be had under the new-handler, or an exception of
// another kind that leaves the thread.
void meet(End end) {
  switch (end) {
    case End::Throws:
      throw std::bad_alloc();
    case End::Terminates:
      std::terminate();
    case End::AsksTooMuch: {
      volatile std::size_t tooMuch = std::size_t{1} << 62;
      void* volatile kept = ::operator new(tooMuch);
      ::operator delete(kept);
      break;
    }
    case End::ThrowsOther:
      throw std::runtime_error("pas une pénurie");
  }
}

[[noreturn]] void runChild(End end, int errors) {
  if (dup2(errors, STDERR_FILENO) < 0) _exit(120);
  std::set_terminate(terminateOnShortage<kReply>);
  std::set_new_handler(newHandlerOnShortage<kReply>);
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (unsigned k = 0; k < kThreads; ++k) {
    threads.emplace_back([&go, end] {
      while (!go.load()) {
      }
      meet(end);
    });
  }
  go.store(true);
  for (std::thread& thread : threads) thread.join();
  _exit(121);
}

struct Ended {
  int status = -1;
  int signal = 0;
  bool hung = false;
  std::string errors;
};

Ended runInChild(End end) {
  test::ScratchDir dir;
  const std::string path = dir.path + "/erreurs";
  std::FILE* errors = std::fopen(path.c_str(), "w+");
  Ended ended;
  if (errors == nullptr) return ended;
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) runChild(end, fileno(errors));
  int status = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (child > 0 && waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > until) {
      ended.hung = true;
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ended.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  ended.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  std::rewind(errors);
  for (int c = std::fgetc(errors); c != EOF; c = std::fgetc(errors)) ended.errors += static_cast<char>(c);
  std::fclose(errors);
  return ended;
}

struct Case {
  const char* name;
  End end;
  bool shortage;
};

TEST(MemoryShortage, ThreadsThatRunShortTogetherSayItOnce) {
  const Case cases[] = {
      {"a bad_alloc escaping each thread", End::Throws, true},
      {"std::terminate with no exception on each thread", End::Terminates, true},
      {"an allocation refused on each thread", End::AsksTooMuch, true},
      {"another exception escaping each thread", End::ThrowsOther, false},
  };
  for (const Case& c : cases) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's allocator reports a request it cannot meet itself,
    // without the new-handler.
    if (c.end == End::AsksTooMuch) continue;
#endif
    for (int round = 0; round < 5; ++round) {
      const Ended ended = runInChild(c.end);
      ASSERT_FALSE(ended.hung) << c.name;
      if (c.shortage) {
        EXPECT_EQ(ended.signal, 0) << c.name;
        EXPECT_EQ(ended.status, kReply.status) << c.name;
        EXPECT_EQ(ended.errors, kReply.message) << c.name;
      } else {
        EXPECT_EQ(ended.signal, SIGABRT) << c.name;
        EXPECT_EQ(ended.errors.find(kReply.message), std::string::npos) << c.name;
      }
    }
  }
}

}  // namespace
}  // namespace chemins
