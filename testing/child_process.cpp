/*
 * Prepares a child between fork and execv, collects what it writes until a deadline, and turns its
 * wait status into a result. For the chemins program the work is split: startProgramIn returns a
 * RunningProgram, readUntil may take part of its output, and finishProgram, called once, drains
 * the rest, closes the descriptors and reaps the process. runCommandIn does the same in one call
 * for any command, without input. The child cannot throw to the test, so a checked set-up step
 * that fails ends it with status 126, and a failed execv with 127.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace chemins::test {

namespace {

// Sets the soft and the hard limit alike, so that an unprivileged program cannot raise it again. A
// failure ends the process, so this is for the child alone.
void limit(int resource, std::uint64_t bytes) {
  const rlimit value{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
  if (bytes != 0 && setrlimit(resource, &value) != 0) _exit(126);
}

// A program run under a tracer (strace injecting faults) cannot have its
// leaks checked by the sanitizer, which needs to trace it itself.
[[noreturn]] void execWrapped(const ChildSetup& setup, std::vector<char*>& argv) {
  if (!setup.wrapper.empty()) {
    const char* options = std::getenv("ASAN_OPTIONS");
    // The addition goes last because the sanitizer lets a later option override an earlier one:
    // abort_on_error=1 becomes abort_on_error=1:detect_leaks=0.
    const std::string quiet = std::string(options != nullptr ? options : "") + ":detect_leaks=0";
    setenv("ASAN_OPTIONS", quiet.c_str(), 1);
  }
  // execv does not search PATH, so the wrapper's first word has to be a path.
  execv(argv[0], argv.data());
  _exit(127);
}

// Standard output as the setup asks; standard error is always `errors`.
void placeDisplay(const ChildSetup& setup, int output, int errors) {
  dup2(errors, STDERR_FILENO);
  // Display::Pipe and Display::ReaderGone both keep this descriptor; for the second,
  // startProgramIn closes the reading end.
  int fd = output;
  if (setup.display == Display::Full) {
    fd = open("/dev/full", O_WRONLY);
  } else if (setup.display == Display::File) {
    fd = open(setup.displayFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  if (setup.display == Display::Closed) {
    close(STDOUT_FILENO);
  } else if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) {
    _exit(126);
  }
  if (fd != output && fd >= 0) close(fd);
}

[[noreturn]] void startChild(const std::string& dir, int input, int output, int errors,
                             const ChildSetup& setup, bool asNobody) {
  placeDisplay(setup, output, errors);
  if (setup.console == Console::Closed) {
    close(STDIN_FILENO);
  } else {
    dup2(input, STDIN_FILENO);
  }
  // The originals must go once duplicated: the test sees the end of a stream only when no
  // descriptor for its writing end is left.
  for (const int fd : {input, output, errors}) close(fd);
  if (setup.nonBlockingConsole) fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
  // The test ignores SIGPIPE for itself; the program gets the defaults that a
  // shell would give it, SIGXFSZ's included.
  signal(SIGPIPE, SIG_DFL);
  signal(SIGXFSZ, SIG_DFL);
  if (chdir(dir.c_str()) != 0) _exit(126);
  // The folder has changed by the time execv looks this path up, so `dir` has to be absolute when
  // the copy is run.
  const std::string program = asNobody ? dir + "/chemins" : std::string(CHEMINS_PROGRAM);
  // The group changes first: once the user is no longer root, setgid would be refused.
  if (asNobody && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(126);
  limit(RLIMIT_FSIZE, setup.fileSizeBytes);
  limit(RLIMIT_AS, setup.addressSpaceBytes);
  std::vector<char*> argv;
  for (const std::string& word : setup.wrapper) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(const_cast<char*>(program.c_str()));
  argv.push_back(nullptr);
  execWrapped(setup, argv);
}

struct Stream {
  int fd;
  std::string* text;
};

// Reads everything the program writes on both streams, until it closes them
// or the deadline passes.
bool drain(Stream output, Stream errors, std::chrono::steady_clock::time_point deadline) {
  char chunk[65536];
  Stream streams[2] = {output, errors};
  // Both streams are read as data comes, since a program blocked on one full pipe would never
  // close the other. A stream given as -1 is not counted.
  for (int open = (output.fd >= 0) + (errors.fd >= 0); open > 0;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // This also keeps a negative time from poll, which would take it as no limit at all.
    if (left.count() <= 0) return false;
    pollfd wait[2] = {{streams[0].fd, POLLIN, 0}, {streams[1].fd, POLLIN, 0}};
    if (poll(wait, 2, static_cast<int>(left.count())) <= 0) continue;
    for (int k = 0; k < 2; ++k) {
      // poll passes over negative descriptors. Any event leads to a read, since a closed pipe may
      // report POLLHUP alone, and its end shows as a read of 0 bytes.
      if (streams[k].fd < 0 || wait[k].revents == 0) continue;
      const ssize_t got = read(streams[k].fd, chunk, sizeof chunk);
      if (got > 0) {
        streams[k].text->append(chunk, static_cast<std::size_t>(got));
      } else {
        streams[k].fd = -1;
        --open;
      }
    }
  }
  return true;
}

}  // namespace

RunningProgram startProgramIn(const std::string& dir, const ChildSetup& setup) {
  // The build folder may be closed to other users: user nobody runs a copy.
  const bool asNobody = setup.user == User::Other && geteuid() == 0;
  if (asNobody) {
    std::filesystem::copy_file(CHEMINS_PROGRAM, dir + "/chemins",
                               std::filesystem::copy_options::overwrite_existing);
    chmod((dir + "/chemins").c_str(), 0755);
  }
  int toChild[2];
  int fromChild[2];
  int errorsOfChild[2];
  if (pipe(toChild) != 0 || pipe(fromChild) != 0 || pipe(errorsOfChild) != 0)
    throw std::runtime_error("pipe");
  // Writing to a program that has already ended then returns an error instead of killing the test.
  // The setting stays for the whole test process.
  signal(SIGPIPE, SIG_IGN);
  const pid_t child = fork();
  if (child == 0) {
    close(toChild[1]);
    close(fromChild[0]);
    close(errorsOfChild[0]);
    startChild(dir, toChild[0], fromChild[1], errorsOfChild[1], setup, asNobody);
  }
  // If the test kept these writing ends open, drain would see no end of file and would run to its
  // deadline.
  close(toChild[0]);
  close(fromChild[1]);
  close(errorsOfChild[1]);
  // The -1 tells drain and finishProgram to pass over this stream. For Display::ReaderGone, the
  // lack of any reading end is what makes the program's writes fail.
  if (setup.display != Display::Pipe) {
    close(fromChild[0]);
    fromChild[0] = -1;
  }
  return RunningProgram{child, toChild[1], fromChild[0], errorsOfChild[0]};
}

// Text read here is gone from the pipe, so finishProgram returns only what follows it. The search
// covers everything seen so far, which finds an expected text split over two reads.
std::string readUntil(const RunningProgram& program, const std::string& expected, int limitMilliseconds) {
  std::string seen;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMilliseconds);
  char chunk[4096];
  while (seen.find(expected) == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd wait{program.output, POLLIN, 0};
    if (left.count() <= 0 || poll(&wait, 1, static_cast<int>(left.count())) <= 0) break;
    const ssize_t got = read(program.output, chunk, sizeof chunk);
    if (got <= 0) break;
    seen.append(chunk, static_cast<std::size_t>(got));
  }
  return seen;
}

ProgramResult finishProgram(RunningProgram& program, const std::string& input, int limitSeconds) {
  if (!input.empty()) {
    [[maybe_unused]] const ssize_t written = ::write(program.input, input.data(), input.size());
  }
  close(program.input);
  ProgramResult result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
  result.hung = !drain({program.output, &result.output}, {program.errors, &result.errors}, deadline);
  if (result.hung) kill(program.pid, SIGKILL);
  if (program.output >= 0) close(program.output);
  close(program.errors);
  int status = 0;
  rusage usage{};
  wait4(program.pid, &status, 0, &usage);
  // An exit with code 3 gives exitStatus 3 and signal 0; an end by SIGKILL gives -1 and 9.
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  result.peakKilobytes = usage.ru_maxrss;
  return result;
}

ProgramResult runProgramIn(const std::string& dir, const std::string& input, const ChildSetup& setup,
                           int limitSeconds) {
  RunningProgram program = startProgramIn(dir, setup);
  return finishProgram(program, setup.console == Console::Pipe ? input : std::string(), limitSeconds);
}

// Takes the number after the VmPeak: label in the process's status file. The result is 0 when the
// file cannot be opened or has no such label.
std::uint64_t peakAddressSpaceKilobytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string word;
  while (status >> word) {
    if (word == "VmPeak:") {
      std::uint64_t kilobytes = 0;
      status >> kilobytes;
      return kilobytes;
    }
  }
  return 0;
}

namespace {

// The build folder may be closed to other users (a work tree under /root):
// user nobody runs a copy of the command, put in the scratch folder.
std::string runnableBy(const ChildSetup& setup, const std::string& dir, const std::string& program) {
  if (setup.user != User::Other || geteuid() != 0) return program;
  // The file name is kept: /build/tool with `dir` /tmp/x becomes /tmp/x/tool.
  const std::string copy = dir + "/" + std::filesystem::path(program).filename().string();
  std::filesystem::copy_file(program, copy, std::filesystem::copy_options::overwrite_existing);
  chmod(copy.c_str(), 0755);
  return copy;
}

[[noreturn]] void startCommand(const std::string& dir, const std::string& program,
                               const std::vector<std::string>& arguments, int out, int err,
                               const ChildSetup& setup) {
  placeDisplay(setup, out, err);
  close(STDIN_FILENO);
  // The folder changes while a root child is still root and can enter it whatever its permissions.
  // A relative program path is looked up from `dir` after this.
  if (chdir(dir.c_str()) != 0) _exit(126);
  const bool asNobody = setup.user == User::Other && geteuid() == 0;
  if (asNobody && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(126);
  limit(RLIMIT_AS, setup.addressSpaceBytes);
  std::vector<char*> argv;
  for (const std::string& word : setup.wrapper) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  execWrapped(setup, argv);
}

// Reads both outputs until the program closes them or the deadline passes.
bool drainBoth(int out, int err, CommandResult& result, std::chrono::steady_clock::time_point deadline) {
  // These entries carry the state: an ended stream gets descriptor -1, and the loop stops when
  // both have it. They are copies, so runCommandIn still closes its own descriptors.
  pollfd waits[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
  std::string* texts[2] = {&result.out, &result.err};
  char chunk[65536];
  while (waits[0].fd >= 0 || waits[1].fd >= 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    if (poll(waits, 2, static_cast<int>(left.count())) <= 0) continue;
    for (int k = 0; k < 2; ++k) {
      if (waits[k].fd < 0 || waits[k].revents == 0) continue;
      const ssize_t got = read(waits[k].fd, chunk, sizeof chunk);
      if (got <= 0) {
        waits[k].fd = -1;
      } else {
        texts[k]->append(chunk, static_cast<std::size_t>(got));
      }
    }
  }
  return true;
}

}  // namespace

CommandResult runCommandIn(const std::string& dir, const std::string& program,
                           const std::vector<std::string>& arguments, const ChildSetup& setup,
                           int limitSeconds) {
  // The copy is made before the fork, so that a failure throws in the test and not in the child.
  const std::string runnable = runnableBy(setup, dir, program);
  int out[2];
  int err[2];
  if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
  const pid_t child = fork();
  if (child == 0) {
    close(out[0]);
    close(err[0]);
    startCommand(dir, runnable, arguments, out[1], err[1], setup);
  }
  close(out[1]);
  close(err[1]);
  CommandResult result;
  result.hung = !drainBoth(out[0], err[0], result,
                           std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds));
  if (result.hung) kill(child, SIGKILL);
  close(out[0]);
  close(err[0]);
  int status = 0;
  waitpid(child, &status, 0);
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return result;
}

}  // namespace chemins::test
