// File placement with its system calls made to fail on demand, one at a time:
// whatever fails, the folder ends either with both new files or with both old
// ones, and when the system will not even put the old ones back the result
// says which file is new and where the old one stayed. Then the permissions
// of the new files, a folder in the place of a file, and two placements into
// one folder at once.
#include "file_placement.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support.h"

namespace chemins {
namespace {

using importer::Placed;
using importer::PlacementCalls;
using importer::PlannedFile;

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::set<std::string> entries(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

enum class Call { None, Link, Rename, Write };

// Which call fails, from which of its uses on (counting from 1), up to which
// one (0: every one after), and with which error.
struct Failure {
  Call call = Call::None;
  int from = 0;
  int until = 0;
  int error = EIO;
  int seen[4] = {};
};

bool fails(Failure& failure, Call call) {
  const int use = ++failure.seen[static_cast<int>(call)];
  if (call != failure.call || use < failure.from || (failure.until != 0 && use > failure.until)) return false;
  errno = failure.error;
  return true;
}

PlacementCalls failingCalls(Failure& failure) {
  PlacementCalls calls = importer::systemPlacementCalls();
  calls.context = &failure;
  calls.link = [](const std::string& from, const std::string& to, void* context) {
    if (fails(*static_cast<Failure*>(context), Call::Link)) return false;
    return importer::systemPlacementCalls().link(from, to, nullptr);
  };
  calls.move = [](const std::string& from, const std::string& to, bool replace, void* context) {
    if (fails(*static_cast<Failure*>(context), Call::Rename)) return false;
    return importer::systemPlacementCalls().move(from, to, replace, nullptr);
  };
  calls.stream = [](int fd, void* context) {
    if (!fails(*static_cast<Failure*>(context), Call::Write)) {
      return importer::systemPlacementCalls().stream(fd, nullptr);
    }
    close(fd);
    return test::failingWrites();
  };
  return calls;
}

PlannedFile planned(const std::string& name, const std::string& text) {
  return {name,
          [text](std::FILE* file) { return std::fwrite(text.data(), 1, text.size(), file) == text.size(); }};
}

const std::vector<PlannedFile> kNewPair = {planned("matrice.txt", "nouvelle matrice\n"),
                                           planned("texte.txt", "nouveaux noms\n")};

struct FailureCase {
  const char* name;
  Failure failure;
  bool replace;
  bool newMatrix;   // matrice.txt holds the new matrix afterwards
  bool changed;     // the result says that something stays changed
  const char* why;  // the start of the problem's words after the path
};

TEST(FilePlacement, EachFailingCallLeavesTheOldPairOrSaysWhatIsWhere) {
  const std::vector<FailureCase> cases = {
      {"the write of the matrix", {Call::Write, 1, 1, ENOSPC}, true, false, false, "écriture impossible"},
      {"the write of the names", {Call::Write, 2, 0, ENOSPC}, true, false, false, "écriture impossible"},
      {"keeping the old matrix", {Call::Link, 1, 1, EIO}, true, false, false, "impossible de le mettre"},
      {"keeping the old names", {Call::Link, 2, 2, EIO}, true, false, false, "impossible de le mettre"},
      {"the first rename", {Call::Rename, 1, 1, EIO}, true, false, false, "impossible de le mettre"},
      {"the second rename", {Call::Rename, 2, 2, EIO}, true, false, false, "impossible de le mettre"},
      {"the second rename and its undo",
       {Call::Rename, 2, 0, EIO},
       true,
       true,
       true,
       "impossible de le mettre"},
      {"a name taken meanwhile", {Call::Rename, 1, 1, EEXIST}, false, false, false, "existe déjà"},
  };
  for (const FailureCase& c : cases) {
    const test::ScratchDir dir;
    if (c.replace) {
      dir.write("matrice.txt", "ancienne matrice\n");
      dir.write("texte.txt", "anciens noms\n");
    }
    Failure failure = c.failure;
    const Placed placed = importer::placeFiles(dir.path, kNewPair, c.replace, failingCalls(failure));
    EXPECT_NE(placed.problem.find(c.why), std::string::npos) << c.name << ": " << placed.problem;
    EXPECT_EQ(!placed.changed.empty(), c.changed) << c.name << ": " << placed.changed;
    std::set<std::string> left = entries(dir.path);
    if (!c.replace) {
      EXPECT_EQ(left, std::set<std::string>{}) << c.name;
      continue;
    }
    EXPECT_EQ(contents(dir.path + "/matrice.txt"), c.newMatrix ? "nouvelle matrice\n" : "ancienne matrice\n")
        << c.name;
    EXPECT_EQ(contents(dir.path + "/texte.txt"), "anciens noms\n") << c.name;
    left.erase("matrice.txt");
    left.erase("texte.txt");
    if (!c.changed) {
      EXPECT_EQ(left, std::set<std::string>{}) << c.name;
      continue;
    }
    // The old matrix is where the words say, whole.
    ASSERT_EQ(left.size(), 1u) << c.name;
    const std::string kept = dir.path + "/" + *left.begin();
    EXPECT_EQ(contents(kept), "ancienne matrice\n") << c.name;
    EXPECT_NE(placed.changed.find(dir.path + "/matrice.txt est le nouveau, l'ancien est resté sous " + kept),
              std::string::npos)
        << placed.changed;
    EXPECT_NE(placed.changed.find(dir.path + "/texte.txt n'a pas changé"), std::string::npos)
        << placed.changed;
  }
}

// New files get what any file the user makes gets: 0666 less the umask.
TEST(FilePlacement, NewFilesTakeTheUmask) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows files have no permission bits for a umask to take from";
#else
  for (const mode_t mask : {mode_t{022}, mode_t{027}, mode_t{0}}) {
    const test::ScratchDir dir;
    const mode_t before = umask(mask);
    const Placed placed = importer::placeFiles(dir.path, kNewPair, false);
    umask(before);
    ASSERT_EQ(placed.problem, "");
    for (const char* name : {"matrice.txt", "texte.txt"}) {
      struct stat status {};
      ASSERT_EQ(stat((dir.path + "/" + name).c_str(), &status), 0);
      EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask) << name << " under umask " << mask;
    }
  }
#endif
}

// A folder where texte.txt should be cannot be kept aside: nothing is
// replaced, and the new matrix put in first is taken out again, whether an
// old one was there to come back or not.
TEST(FilePlacement, AFolderInPlaceOfAFileStopsEverything) {
  for (const bool oldMatrix : {true, false}) {
    const test::ScratchDir dir;
    if (oldMatrix) dir.write("matrice.txt", "ancienne matrice\n");
    std::filesystem::create_directory(dir.path + "/texte.txt");
    const Placed placed = importer::placeFiles(dir.path, kNewPair, true);
    EXPECT_NE(placed.problem, "") << oldMatrix;
    EXPECT_EQ(placed.changed, "") << oldMatrix;
    EXPECT_EQ(std::filesystem::exists(dir.path + "/matrice.txt"), oldMatrix);
    EXPECT_EQ(contents(dir.path + "/matrice.txt"), oldMatrix ? "ancienne matrice\n" : "");
    EXPECT_TRUE(std::filesystem::is_directory(dir.path + "/texte.txt"));
    std::set<std::string> expected = {"texte.txt"};
    if (oldMatrix) expected.insert("matrice.txt");
    EXPECT_EQ(entries(dir.path), expected) << oldMatrix;
  }
}

// A second placement into the folder, started between the first one's two
// renames, waits for it: the folder ends with one pair or the other, never
// the matrix of one beside the names of the other.
struct Race {
  std::string folder;
  std::thread second;
  bool started = false;
};

TEST(FilePlacement, TwoPlacementsIntoOneFolderNeverMix) {
  const test::ScratchDir dir;
  Race race{dir.path, {}, false};
  PlacementCalls calls = importer::systemPlacementCalls();
  calls.context = &race;
  calls.move = [](const std::string& from, const std::string& to, bool replace, void* context) {
    Race& r = *static_cast<Race*>(context);
    const bool done = importer::systemPlacementCalls().move(from, to, replace, nullptr);
    if (!r.started && to.ends_with("/matrice.txt")) {
      r.started = true;
      r.second = std::thread([&r] {
        importer::placeFiles(r.folder,
                             {planned("matrice.txt", "matrice B\n"), planned("texte.txt", "noms B\n")}, true);
      });
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    return done;
  };
  const Placed first = importer::placeFiles(
      dir.path, {planned("matrice.txt", "matrice A\n"), planned("texte.txt", "noms A\n")}, true, calls);
  ASSERT_TRUE(race.started);
  race.second.join();
  EXPECT_EQ(first.problem, "");
  const std::string matrix = contents(dir.path + "/matrice.txt");
  const std::string names = contents(dir.path + "/texte.txt");
  EXPECT_EQ(matrix.substr(matrix.size() - 2), names.substr(names.size() - 2)) << matrix << names;
  EXPECT_EQ(entries(dir.path), (std::set<std::string>{"matrice.txt", "texte.txt"}));
}

}  // namespace
}  // namespace chemins
