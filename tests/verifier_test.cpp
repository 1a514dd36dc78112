// The built chemins-verifier, run in scratch folders: exit status, what it
// must say on standard output, and that the reasons it cannot run go to
// standard error alone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "support.h"
#include "utf8.h"

namespace chemins {
namespace {

// Runs the command from outside and compares its status and both streams. Most checks are table
// rows: runCases hands a row to runCase, which writes the input files into a fresh folder and runs
// the command there. Tests that need another display, another user, a failing system call or a
// second run to compare with call test::runCommandIn themselves. Status 0 means that the files
// fit, 1 that the report names a problem, 2 that there is no report and the reason is on standard
// error. Expected texts are the messages word for word, so rewording a message means changing its
// rows.
const std::string kPath = "0 1 0 0\n1 0 1 0\n0 1 0 1\n0 0 1 0\n";
// A record is the name, CR and LF. The width the program asks for is the name's length less one,
// so these names of 4 bytes have width 3 and records of 6 bytes.
const std::string kNamesCrLf = "Alfa\r\nBrav\r\nChar\r\nDelt\r\n";
// With LF alone a record takes 5 bytes while the program steps by 6, so each name after the first
// is read one byte further into its line than the one before.
const std::string kNamesLf = "Alfa\nBrav\nChar\nDelt\n";

// MatrixIsFolder makes a directory named matrice.txt. InSubfolder puts the files in ici while the
// command still starts in the folder above, so such a row must pass ici as an argument.
enum class Setup { Files, MatrixIsFolder, InSubfolder };

struct VerifierCase {
  const char* name;
  // nullopt writes no file at all, which is not the same as an empty string: that writes a file of
  // no bytes, as the row on the empty names file does.
  std::optional<std::string> matrix;
  std::optional<std::string> names;
  std::vector<std::string> arguments;
  int status;
  std::vector<std::string> mustAppear;  // on standard output, or on standard error for status 2
  std::vector<std::string> mustNotAppear = {};
  Setup setup = Setup::Files;
};

// Builds the folder a row describes and runs the command in it. The folder is a local of this
// function, so rows share no files and their order does not matter.
test::CommandResult runCase(const VerifierCase& c) {
  test::ScratchDir dir;
  const std::string folder = c.setup == Setup::InSubfolder ? dir.path + "/ici" : dir.path;
  // Needed for ici. For the other setups the path is the scratch folder itself; mkdir on a folder
  // that exists changes nothing, and its result is not used.
  mkdir(folder.c_str(), 0755);
  if (c.setup == Setup::MatrixIsFolder) mkdir((folder + "/matrice.txt").c_str(), 0755);
  // A MatrixIsFolder row must leave the matrix at nullopt, since the name is already taken by the
  // directory made above.
  if (c.matrix) dir.write(c.setup == Setup::InSubfolder ? "ici/matrice.txt" : "matrice.txt", *c.matrix);
  if (c.names) dir.write(c.setup == Setup::InSubfolder ? "ici/texte.txt" : "texte.txt", *c.names);
  return test::runCommandIn(dir.path, CHEMINS_VERIFIER, c.arguments);
}

// Checks a row on the stream its expected status points to. The checks do not stop at the first
// failure, so one wrong row does not hide the next, and the messages carry the row's name with the
// output.
void runCases(const std::vector<VerifierCase>& cases) {
  for (const VerifierCase& c : cases) {
    const test::CommandResult run = runCase(c);
    EXPECT_FALSE(run.hung) << c.name;
    EXPECT_EQ(run.exitStatus, c.status) << c.name << "\n" << run.out << run.err;
    const std::string& said = c.status == 2 ? run.err : run.out;
    // The two comparisons hold in both directions. With status 2 standard output must be empty and
    // the error stream must not; with status 0 or 1 there must be a report and nothing on the
    // error stream.
    EXPECT_EQ(c.status == 2, run.out.empty()) << c.name << "\n" << run.out;
    EXPECT_EQ(c.status == 2, !run.err.empty()) << c.name << "\n" << run.err;
    // Plain substring search, so the order of the texts is not checked. The blank before the colon
    // matters: "matrice.txt :" opens a line about the whole file, "matrice.txt:" a line with a
    // position.
    for (const std::string& text : c.mustAppear) {
      EXPECT_NE(said.find(text), std::string::npos) << c.name << ": no " << text << " in\n" << said;
    }
    for (const std::string& text : c.mustNotAppear) {
      EXPECT_EQ(said.find(text), std::string::npos) << c.name << ": " << text << " in\n" << said;
    }
  }
}

TEST(Verifier, ExamplesThatMustHold) {
  runCases({
      {"the path", kPath, std::nullopt, {}, 0, {"réponses : 4, 0"}},
      {"point 2 joined to point 4, line 4 says 0",
       "0 1 0 0\n1 0 1 1\n0 1 0 1\n0 0 1 0\n",
       std::nullopt,
       {},
       1,
       {"matrice.txt:2:7 :", "4:3"}},
      {"last number missing",
       "0 1 0 0\n1 0 1 0\n0 1 0 1\n0 0 1\n",
       std::nullopt,
       {"--taille", "4"},
       1,
       {"15", "16"}},
      {"point 3 joined to itself",
       "0 1 0 0\n1 0 1 0\n0 1 1 1\n0 0 1 0\n",
       std::nullopt,
       {},
       1,
       {"matrice.txt:3:5 :"}},
      {"entries of 2", "0 1 2 0\n1 0 1 0\n2 1 0 1\n0 0 1 0\n", std::nullopt, {}, 1, {"matrice.txt:1:5 :"}},
      {"two separators in a row",
       "0 1 0 0\n1 0,,1 0\n0 1 0 1\n0 0 1 0\n",
       std::nullopt,
       {"-t", "4"},
       1,
       {"matrice.txt:2:5 :"}},
      {"one line for two points", "0 1 1 0\n", std::nullopt, {"-t", "2"}, 0, {"réponses : 2, 0"}},
      // The program takes these matrices, but the stray letter and the number
      // beyond 32 bits are still told.
      {"a stray letter in a usable matrix",
       "x 1\n1 0\n",
       std::nullopt,
       {"-t", "2"},
       1,
       {"matrice.txt:1:1 :", "utilisable, taille 2"}},
      {"a negative number beyond 32 bits in a usable matrix",
       "0 -99999999999\n-99999999999 0\n",
       std::nullopt,
       {"-t", "2"},
       1,
       {"matrice.txt:1:3 :", "matrice.txt:2:1 :", "utilisable, taille 2"}},
      {"names ended by CR LF", kPath, kNamesCrLf, {}, 0, {"réponses : 4, 1, 3"}},
      {"names ended by LF alone", kPath, kNamesLf, {"-l", "3"}, 1, {"texte.txt:2:"}},
      {"no matrice.txt", std::nullopt, std::nullopt, {}, 2, {"matrice.txt"}},
      {"unknown option", kPath, std::nullopt, {"--nonsense"}, 2, {"--nonsense"}},
  });
}

// In the row where counts cancel, point 4 is reached through 2 with 1 and through 3 with -1; the
// sum is 0, so it is told apart from a point no walk leads to, and both rows end with status 0.
// The number beyond 32 bits, 4294967297, is 2^32 + 1: cut to 32 bits it would be 1, a valid entry,
// whereas the program reads the largest value, 2147483647, which the report must say.
TEST(Verifier, MatrixReports) {
  std::string allTwos;
  // All 36 entries are wrong, and being equal they add no asymmetry, so there is one problem per
  // entry. Twenty are shown: 18 from the first three lines, then 4:1 and 4:3. The entry at 4:5 is
  // the twenty-first and must not appear, which leaves 16 unshown.
  for (int line = 0; line < 6; ++line) allTwos += "2 2 2 2 2 2\n";
  runCases({
      {"usable, nothing located",
       kPath,
       std::nullopt,
       {},
       0,
       {"matrice.txt : utilisable, taille 4", "recherche : le point 4 est atteint après 3 couches"},
       {"matrice.txt:"}},
      {"CR LF lines",
       "0 1 0 0\r\n1 0 1 0\r\n0 1 0 1\r\n0 0 1 0\r\n",
       std::nullopt,
       {},
       0,
       {"réponses : 4, 0"}},
      {"no walk to the last point",
       "0 1 0\n1 0 0\n0 0 0\n",
       std::nullopt,
       {},
       0,
       {"le programme affichera « Point 3 inaccessible depuis le point 1 »", "réponses : 3, 0"}},
      {"counts cancel",
       "0 1 1 0\n1 0 0 1\n1 0 0 -1\n0 1 -1 0\n",
       std::nullopt,
       {},
       0,
       {"après 3 couches, le programme affichera « Point 4 jamais atteint, compte toujours nul »"}},
      {"verdict counts the problems",
       "0 1 2 0\n1 0 1 0\n2 1 0 1\n0 0 1 0\n",
       std::nullopt,
       {},
       1,
       {"matrice.txt : non utilisable, 2 problèmes (taille 4)",
        "réponses : aucune, le programme refusera cette matrice"}},
      {"twenty problems shown, then how many more",
       allTwos,
       std::nullopt,
       {},
       1,
       {"matrice.txt:4:1 :", "matrice.txt : 16 autres problèmes non affichés", "36 problèmes"},
       {"matrice.txt:4:5 :"}},
      {"no number on the first line",
       "\n0 1\n1 0\n",
       std::nullopt,
       {},
       1,
       {"matrice.txt:1:1 :", "taille inconnue", "réponses : aucune"}},
      {"a line one number short",
       "0 1 0 0\n1 0 1\n0 1 0 1\n0 0 1 0\n",
       std::nullopt,
       {},
       1,
       {"matrice.txt:2:6 : avertissement : la ligne 2 contient 3 nombres au lieu de 4"}},
      {"a letter",
       "0 1 0 0\n1 0 1 0\n0 x 0 1\n0 0 1 0\n",
       std::nullopt,
       {},
       1,
       {"matrice.txt:3:3 : caractère « x » à la place d'un nombre"}},
      {"a number beyond 32 bits",
       "0 4294967297\n4294967297 0\n",
       std::nullopt,
       {},
       1,
       {"matrice.txt:1:3 : nombre au-delà de 32 bits : le programme le lit comme 2147483647"}},
      {"size given too large", kPath, std::nullopt, {"-t", "5"}, 1, {"16 nombres, il en faut 25 (taille 5)"}},
      {"matrice.txt is a folder",
       std::nullopt,
       std::nullopt,
       {},
       2,
       {"matrice.txt"},
       {},
       Setup::MatrixIsFolder},
  });
}

TEST(Verifier, NamesReports) {
  runCases({
      {"names from the first line",
       kPath,
       kNamesCrLf,
       {},
       0,
       {"texte.txt : largeur 3 (noms de 4 octets), convient"}},
      {"width given that does not fit",
       kPath,
       kNamesCrLf,
       {"-l", "2"},
       1,
       {"texte.txt:2:1 : le nom du point 2 commence ici, mais le programme le lit à partir de 1:6",
        "réponses : 4, 0"}},
      {"LF names read from the first line",
       kPath,
       kNamesLf,
       {},
       1,
       {"texte.txt:4:1 :", "il lira « t » suivi d'un saut de ligne", "3 problèmes"}},
      {"fewer names than points",
       kPath,
       "Alfa\r\nBrav\r\n",
       {},
       1,
       {"texte.txt:3:1 : 2 noms pour 4 points : le programme affichera un nom vide pour les points 3 à 4"}},
      {"names of one byte, said in the singular",
       kPath,
       "A\r\nB\r\nC\r\nD\r\n",
       {},
       0,
       {"texte.txt : largeur 0 (noms de 1 octet), convient", "réponses : 4, 1, 0"}},
      {"one name too long, by one byte",
       "0\n",
       "Alfa\r\n",
       {"-l", "0"},
       1,
       {"le programme n'en lit que 1 octet (largeur 0 : chaque ligne doit faire 3 octets, 1 octet de nom "
        "puis CR "
        "LF)"}},
      {"width out of range", kPath, kNamesCrLf, {"--largeur", "999"}, 1, {"largeur 999 hors de 0 à 998"}},
      {"empty names file", kPath, "", {}, 1, {"texte.txt:1:1 : fichier vide"}},
      {"names checked for an unusable matrix",
       "0 1\n0 0\n",
       "A\r\n",
       {},
       1,
       {"texte.txt:2:1 : 1 nom pour 2 points", "réponses : aucune"}},
  });
}

// A size that is 0 or not a number is a usage error with status 2, unlike a width out of range,
// which is a line of the report with status 1. Help and version must work in a folder without any
// input file, so those rows write none.
TEST(Verifier, Options) {
  runCases({
      {"folder given", kPath, kNamesCrLf, {"ici"}, 0, {"réponses : 4, 1, 3"}, {}, Setup::InSubfolder},
      {"attached and = forms", kPath, kNamesCrLf, {"-t4", "--largeur=3"}, 0, {"réponses : 4, 1, 3"}},
      {"-- before the folder",
       kPath,
       std::nullopt,
       {"--", "ici"},
       0,
       {"réponses : 4, 0"},
       {},
       Setup::InSubfolder},
      {"help", std::nullopt, std::nullopt, {"--aide"}, 0, {"Usage : chemins-verifier", "--taille"}},
      {"help in English spelling", std::nullopt, std::nullopt, {"-h"}, 0, {"Usage : chemins-verifier"}},
      {"version", std::nullopt, std::nullopt, {"--version"}, 0, {"chemins-verifier"}},
      {"folder that does not exist",
       kPath,
       std::nullopt,
       {"ailleurs"},
       2,
       {"dossier introuvable : ailleurs"}},
      {"size 0", kPath, std::nullopt, {"-t", "0"}, 2, {"taille invalide"}},
      {"size not a number", kPath, std::nullopt, {"--taille", "quatre"}, 2, {"taille invalide"}},
      {"size without its value", kPath, std::nullopt, {"--taille"}, 2, {"--taille"}},
      {"two folders", kPath, std::nullopt, {"a", "b"}, 2, {"un seul dossier"}},
  });
}

const std::string kLost = "chemins-verifier : écriture impossible sur la sortie standard\n";

struct UnwritableCase {
  const char* name;
  test::Display display;
  std::vector<std::string> arguments;
  int status;
  // Compared whole when the row has no arguments or expects status 0; in the other rows the error
  // stream has to contain it.
  std::string err;
};

// A report that cannot be written is lost, whatever the check found: status 2
// and the reason on standard error, never the status of a report no one saw.
TEST(Verifier, AnUnwritableOutputIsSaidAndFails) {
  test::ScratchDir dir;
  dir.write("matrice.txt", kPath);
  // Every write to /dev/full fails for lack of space, which makes the loss certain without filling
  // a disk. The same matrix gives status 0 onto a pipe, so the status 2 of the first two rows
  // comes from the output and not from the matrix.
  const std::vector<UnwritableCase> cases = {
      {"report onto /dev/full", test::Display::Full, {}, 2, kLost},
      {"report with standard output closed", test::Display::Closed, {}, 2, kLost},
      {"help onto /dev/full", test::Display::Full, {"--aide"}, 2, kLost},
      {"usage error onto /dev/full: nothing is lost", test::Display::Full, {"--taille"}, 2, ""},
      {"report onto a pipe", test::Display::Pipe, {}, 0, ""},
  };
  for (const UnwritableCase& c : cases) {
    const test::CommandResult run =
        test::runCommandIn(dir.path, CHEMINS_VERIFIER, c.arguments, {.display = c.display});
    EXPECT_EQ(run.exitStatus, c.status) << c.name;
    if (c.arguments.empty() || c.status == 0) {
      EXPECT_EQ(run.err, c.err) << c.name;
    } else {
      EXPECT_NE(run.err.find(c.err), std::string::npos) << c.name << ": " << run.err;
    }
  }
}

// The user the verifier runs as may not read matrice.txt: the system's reason,
// status 2, and no report. As root it runs as user nobody.
TEST(Verifier, AMatrixThatMayNotBeReadIsSaidSo) {
  test::ScratchDir dir;
  dir.write("matrice.txt", kPath);
  // Comes after the write, which needs the file still open to its owner. The run then uses another
  // user, because root reads a file whatever its mode bits say.
  chmod((dir.path + "/matrice.txt").c_str(), 0);
  const test::CommandResult run =
      test::runCommandIn(dir.path, CHEMINS_VERIFIER, {}, {.user = test::User::Other});
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_EQ(run.out, "");
  // Compared whole, in French, with the bare file name: no folder was given as an argument, so
  // none is put before it.
  EXPECT_EQ(run.err, "chemins-verifier : matrice.txt : Permission non accordée\n");
}

constexpr const char* kStrace = "/usr/bin/strace";

struct InjectedCase {
  const char* name;
  std::string matrix;
  std::string file;   // the file whose system call fails
  // "when=2" makes the second matching call fail and lets the others through. The number is tied
  // to how many reads the verifier makes of the file, so an added, merged or dropped read moves
  // the failure to another step and these rows must follow.
  std::string fault;  // strace's -e inject=... argument
  std::string syscall;
  int status;
  std::string said;  // on standard error for status 2, else on standard output
};

// Errors the system reports, made to happen by strace on one call for one
// file: each is said with the system's reason and is never taken for what
// the file holds. The reads of matrice.txt are, in turn, that of its first
// line, the program's reader's, and the located pass's, which runs on a
// matrix the program refuses.
TEST(Verifier, InputErrorsGiveTheSystemsReason) {
  if (access(kStrace, X_OK) != 0) GTEST_SKIP() << kStrace << " is not installed: no fault can be injected";
  const std::string refused = "0 1 0 0\n1 0 1 1\n0 1 0 1\n0 0 1 0\n";
  const std::string eio = ": Erreur d'entrée/sortie\n";
  // A matrix that cannot be read leaves nothing to report: status 2. Names that cannot be read are
  // a problem within the report, as the matrix can still be judged: status 1, on standard output.
  const std::vector<InjectedCase> cases = {
      {"matrix may not be opened", kPath, "matrice.txt", "openat:error=EACCES", "openat", 2,
       "/matrice.txt : Permission non accordée\n"},
      {"first line unreadable", kPath, "matrice.txt", "read:error=EIO:when=1", "read", 2, eio},
      {"the reader's read fails", kPath, "matrice.txt", "read:error=EIO:when=2", "read", 2, eio},
      {"the located pass's read fails", refused, "matrice.txt", "read:error=EIO:when=3", "read", 2, eio},
      {"names may not be opened", kPath, "texte.txt", "openat:error=EACCES", "openat", 1,
       "texte.txt : illisible (Permission non accordée), le programme affichera des noms vides\n"},
      {"names unreadable", kPath, "texte.txt", "read:error=EIO:when=1", "read", 1,
       "texte.txt : illisible (Erreur d'entrée/sortie), le programme affichera des noms vides\n"},
  };
  for (const InjectedCase& c : cases) {
    test::ScratchDir dir;
    dir.write("matrice.txt", c.matrix);
    dir.write("texte.txt", kNamesCrLf);
    // The trace goes to /dev/null because strace writes to standard error by default, where it
    // would mix with the messages compared below. The path given to -P limits the calls to those
    // on that one file, so reads of libraries or of the other input do not use up the count.
    const std::vector<std::string> strace = {kStrace, "-qq",
                                             "-o",    "/dev/null",
                                             "-P",    dir.path + "/" + c.file,
                                             "-e",    "trace=" + c.syscall,
                                             "-e",    "inject=" + c.fault};
    // The command already starts in this folder and still gets it as an argument: the file is then
    // opened under the path given to -P, and the messages carry that path.
    const test::CommandResult run =
        test::runCommandIn(dir.path, CHEMINS_VERIFIER, {dir.path}, {.wrapper = strace});
    EXPECT_EQ(run.exitStatus, c.status) << c.name << "\n" << run.out << run.err;
    const std::string& said = c.status == 2 ? run.err : run.out;
    EXPECT_NE(said.find(c.said), std::string::npos) << c.name << ": " << said;
    if (c.status == 2) {
      EXPECT_EQ(run.out, "") << c.name;
      // Searching backwards from position 0 can match at the start alone, so this tests a prefix.
      // The rows with status 2 all fail on matrice.txt, hence the fixed name.
      EXPECT_EQ(run.err.rfind("chemins-verifier : " + dir.path + "/matrice.txt : ", 0), 0u)
          << c.name << ": " << run.err;
    }
  }
}

// Names reach the report only through escapes: the controls that would act
// on a terminal (ESC, CSI), the bidirectional ones that would reorder the
// line, and bytes that are not UTF-8. The records end with LF alone, so each
// name is read from one byte further on and quoted in the report.
TEST(Verifier, NamesReachTheReportOnlyAsVisibleText) {
  test::ScratchDir dir;
  dir.write("matrice.txt", test::matrixText(6, test::matrixOf(6, {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}})));
  // The names are 8 bytes, so the width is 7 and the program steps by 10 bytes where the records
  // take 9. Name 6 is read from byte 50, and its record starts at 45: five bytes in, exactly at
  // FF. Name 5 starts at ESC in the same way. When a name is changed, keep its 8 bytes and keep
  // the special bytes at or after the point where reading starts.
  dir.write("texte.txt", std::string("Alfa1234\nBravo\xC2\x9Bm\nCha\xE2\x80\xAErl\nDel\xE2\x81\xA6ta\n"
                                     "Echo\x1B[2J\nFoxtr\xFFot\n"));
  const test::CommandResult run = test::runCommandIn(dir.path, CHEMINS_VERIFIER, {});
  EXPECT_EQ(run.exitStatus, 1) << run.out << run.err;
  EXPECT_TRUE(utf8::isValid(run.out)) << run.out;
  const std::vector<std::pair<std::string, std::string>> shown = {
      {"\xC2\x9B", "\\u{9B}"}, {"\xE2\x80\xAE", "\\u{202E}"}, {"\xE2\x81\xA6", "\\u{2066}"},
      {"\x1B", "\\x1B[2J"},    {"\xFF", "\\xFFot"},
  };
  // Both halves are needed: the raw bytes must be gone, and the escape must be there, so that a
  // name dropped from the report does not pass.
  for (const auto& [raw, escape] : shown) {
    EXPECT_EQ(run.out.find(raw), std::string::npos) << escape << " raw in\n" << run.out;
    EXPECT_NE(run.out.find(escape), std::string::npos) << escape << " not in\n" << run.out;
  }
}

// Read as binary so that the bytes are compared unchanged. A file that cannot be opened gives an
// empty string, and the searches below then fail.
std::string readme() {
  std::ifstream in(CHEMINS_README, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A README code block: the command, then what it prints, four blanks in.
std::string block(const std::string& command, const std::string& output) {
  std::string text = "    " + command + "\n";
  // Copies the output line by line with its LF, so the output must end with one. "a\nb\n" gives
  // two indented lines; a blank line becomes four blanks and LF, and the README must have them
  // too.
  for (std::size_t at = 0; at < output.size();) {
    const std::size_t end = output.find('\n', at);
    text += "    " + output.substr(at, end - at + 1);
    at = end + 1;
  }
  return text;
}

TEST(Verifier, TheReadmeExamples) {
  const std::string text = readme();
  // The output of a real run is looked for in the README as one unbroken block, command line
  // included. Any change to the wording of the report, or to the example files, has to be copied
  // into the README.
  const test::CommandResult examples = test::runCommandIn(CHEMINS_EXAMPLES, CHEMINS_VERIFIER, {});
  EXPECT_EQ(examples.exitStatus, 0) << "the example folder passes\n" << examples.out << examples.err;
  EXPECT_NE(text.find(block("$ cd examples && ../build/release/chemins-verifier", examples.out)),
            std::string::npos)
      << examples.out;
  test::ScratchDir dir;
  dir.write("matrice.txt", "0 1 0 0\n1 0 1 1\n0 1 0 1\n0 0 1 0\n");
  dir.write("texte.txt", kNamesLf);
  const test::CommandResult typo = test::runCommandIn(dir.path, CHEMINS_VERIFIER, {});
  EXPECT_EQ(typo.exitStatus, 1);
  EXPECT_NE(text.find(block("$ chemins-verifier", typo.out)), std::string::npos) << typo.out;
}

// Names the program would not print whole, or that a person would not see as
// written: the first line said about texte.txt names the cause, and no answer
// with names is suggested unless every name comes out whole.
struct NamesCause {
  const char* name;
  std::string names;
  int status;
  std::string firstLine;  // the start of the first line about texte.txt
};

TEST(Verifier, NamesCauseFirst) {
  // The first line sets the width. In the row padded by characters, Orléans and its blank are 8
  // characters but 9 bytes, so the later names shift by one. The CP1252 row has one byte per
  // letter and fits: its remark leaves the status at 0. The string with the zero byte gives its
  // length, 4 records of 6 bytes, because it would otherwise end after Br.
  const std::vector<NamesCause> cases = {
      {"last record shorter", "Alfa\r\nBrav\r\nChar\r\nDel\r\n", 1,
       "texte.txt:4:4 : la dernière ligne fait 3 octets au lieu de 4 octets (largeur 3"},
      {"longer lines ended by LF", "Alfa\r\nBravo\nCharl\nDelta\n", 1,
       "texte.txt:2:5 : la ligne du point 2 fait 5 octets, le programme n'en lit que 4 octets"},
      {"zero byte", std::string("Alfa\r\nBr\0v\r\nChar\r\nDelt\r\n", 24), 1,
       "texte.txt:2:3 : un octet nul dans le nom du point 2 : le programme s'y arrête et lira « Br »"},
      {"UTF-8 padded by characters", "Paris   \r\nOrléans \r\nTours   \r\nNantes  \r\n", 1,
       "texte.txt : noms en UTF-8 complétés en caractères, pas en octets (une lettre accentuée compte 2 "
       "octets, le programme lit des octets) : complétés en octets, ils iraient avec la largeur 7 ; « "
       "chemins-importer --depuis . --force » les réécrit ainsi"},
      {"CP1252",
       "Paris   \r\nOrl\xE9"
       "ans \r\nTours   \r\nNantes  \r\n",
       0,
       "texte.txt : noms qui ne sont pas en UTF-8 (Latin-1 ou CP1252 ?) : un terminal UTF-8 ne les affichera "
       "pas tels qu'écrits ; pour les convertir : « iconv -f CP1252 -t UTF-8"},
      {"byte order mark",
       "\xEF\xBB\xBF"
       "Alfa\r\nBrav\r\nChar\r\nDelt\r\n",
       1, "texte.txt:1:1 : marque d'ordre des octets (EF BB BF) en tête"},
  };
  for (const NamesCause& c : cases) {
    test::ScratchDir dir;
    dir.write("matrice.txt", kPath);
    dir.write("texte.txt", c.names);
    const test::CommandResult run = test::runCommandIn(dir.path, CHEMINS_VERIFIER, {});
    EXPECT_EQ(run.exitStatus, c.status) << c.name << "\n" << run.out;
    // The matrix is reported first, so the first line about the names follows a line break; adding
    // 1 steps over it. If there is none, npos + 1 is 0 and the comparison fails on the start of
    // the report instead of throwing.
    const std::size_t first = run.out.find("\ntexte.txt") + 1;
    EXPECT_EQ(run.out.substr(first, c.firstLine.size()), c.firstLine) << c.name << "\n" << run.out;
    // Compares two truths, so it checks both ways: the approval must be missing with status 1 and
    // present with status 0. The next check does the same for the suggested answers with names.
    EXPECT_EQ(run.out.find(", convient") == std::string::npos, c.status == 1) << c.name << "\n" << run.out;
    EXPECT_EQ(run.out.find("réponses : 4, 1,") == std::string::npos, c.status == 1) << c.name;
  }
}

// Layouts written by mistake, and numbers shifted by a line short of one or
// a missing line: the first line of the report names the cause, and the
// problems it brings come after it, gathered in one line.
TEST(Verifier, MatrixCauseFirst) {
  // In the row one number short, the reader sees 0 1 0 0, 1 0 1 0, 1 0 1 0, 0 1 0. Entries 1,3 and
  // 3,1 differ, as do 2,3 and 3,2, and 2,4 and 4,2, and 3,3 is 1: three pairs and one diagonal
  // value, the 4 problems announced. With the whole line missing, the third line read is 0 0 1 0,
  // which leaves one pair, first met at 2:5, and one diagonal value.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"4\n" + kPath,
       "matrice.txt:1:1 : la première ligne ne contient que 4, le nombre des lignes qui suivent : la taille "
       "se "
       "tape en réponse à la première question"},
      {"0100\n1010\n0101\n0010\n",
       "matrice.txt:1:1 : « 0100 » : des chiffres sans séparateur, que le programme lit comme un seul nombre "
       "; "
       "séparez-les par des blancs : « 0 1 0 0 »"},
      {"\xEF\xBB\xBF" + kPath, "matrice.txt:1:1 : marque d'ordre des octets (EF BB BF) en tête"},
      {";A;B;C;D\nA;0;1;0;0\nB;1;0;1;0\nC;0;1;0;1\nD;0;0;1;0\n",
       "matrice.txt:1:1 : une ligne et une colonne de noms, comme dans un tableur : le programme n'attend "
       "que "
       "des "
       "nombres, et chaque nom lui coûte une case ; « chemins-importer --format table --force matrice.txt » "
       "fait "
       "de cette table les deux fichiers du programme"},
      {"A 0 1 0 0\nB 1 0 1 0\nC 0 1 0 1\nD 0 0 1 0\n", "matrice.txt:1:1 : une première colonne de noms"},
      {"0 1 0 0\n1 0 1\n0 1 0 1\n0 0 1 0\n",
       "matrice.txt:2:6 : avertissement : la ligne 2 contient 3 nombres au lieu de 4 : le programme ne suit "
       "pas "
       "les lignes, les nombres suivants arrivent donc 1 case plus tôt : à partir d'ici chaque nombre est "
       "décalé, et les problèmes qui suivent en découlent\n"
       "matrice.txt:1:5 : 4 problèmes découlent de ce décalage (3 paires non symétriques, 1 valeur sur la "
       "diagonale) : ils disparaîtront avec lui\n"
       "matrice.txt : 15 nombres, il en faut 16 (taille 4)"},
      {"0 1 0 0\n1 0 1 0\n0 0 1 0\n",
       "matrice.txt : il manque 1 ligne entière de 4 nombres : à partir de la ligne manquante, chaque ligne "
       "est "
       "lue à la place de la précédente, et les problèmes qui suivent en découlent\n"
       "matrice.txt:2:5 : 2 problèmes découlent de ce décalage (1 paire non symétrique, 1 valeur sur la "
       "diagonale)"},
  };
  for (const auto& [matrix, firstLine] : cases) {
    test::ScratchDir dir;
    dir.write("matrice.txt", matrix);
    // The size is given because several of these first lines do not hold four numbers, so it could
    // not be taken from them.
    const test::CommandResult run = test::runCommandIn(dir.path, CHEMINS_VERIFIER, {"-t", "4"});
    EXPECT_EQ(run.exitStatus, 1) << matrix << run.out;
    EXPECT_EQ(run.out.substr(0, firstLine.size()), firstLine) << matrix << "\n" << run.out;
  }
  test::ScratchDir typo;
  // One letter at the end of a line is neither a first column nor a first line of names, so the
  // report must not speak of names at all.
  typo.write("matrice.txt", "0 1 0 0\n1 0 1 x\n0 1 0 1\n0 0 1 0\n");
  EXPECT_EQ(test::runCommandIn(typo.path, CHEMINS_VERIFIER, {}).out.find("noms"), std::string::npos)
      << "a stray letter is no header";
}

}  // namespace
}  // namespace chemins

namespace chemins {
namespace {

// What an import killed while placing its files leaves: each leftover named on
// a warning line of its own, the verdict and status as without it, and files
// that only look alike left unnamed.
TEST(Verifier, LeftoversOfAnInterruptedImportAreNamed) {
  struct Leftover {
    const char* file;
    const char* mustAppear;  // nullptr: the report is the one without the file
  };
  // A leftover is a dot, one of the two file names, a dot and six letters or digits, with .ancien
  // after it or not. The unnamed rows each miss this by one detail: five characters, seven, a
  // hyphen, no leading dot, a longer ending. In .matrice.txt.ancien the last part has six letters
  // too, yet it must stay unnamed.
  const std::vector<Leftover> cases = {
      {".matrice.txt.a1B2c3",
       ".matrice.txt.a1B2c3 : importation interrompue dans ce dossier (un nouveau "
       "matrice.txt pas mis en place), matrice.txt et texte.txt peuvent ne pas venir "
       "de la même importation\n"},
      {".texte.txt.zz9999",
       ".texte.txt.zz9999 : importation interrompue dans ce dossier (un nouveau texte.txt "
       "pas mis en place)"},
      {".matrice.txt.Q0q0Q0.ancien",
       ".matrice.txt.Q0q0Q0.ancien : importation interrompue dans ce dossier "
       "(l'ancien matrice.txt gardé le temps de le remplacer)"},
      {".texte.txt.abcdef.ancien", ".texte.txt.abcdef.ancien : importation interrompue"},
      {".matrice.txt.abcde", nullptr},
      {".matrice.txt.abcdefg", nullptr},
      {".matrice.txt.abc-ef", nullptr},
      {"matrice.txt.abcdef", nullptr},
      {".texte.txt.abcdef.ancienne", nullptr},
      {".matrice.txt.ancien", nullptr},
  };
  // Without names the plain report has status 0; with the LF names it has status 1. A leftover
  // must change neither verdict.
  for (const bool withNames : {false, true}) {
    test::ScratchDir plain;
    plain.write("matrice.txt", kPath);
    if (withNames) plain.write("texte.txt", kNamesLf);
    const test::CommandResult without = test::runCommandIn(plain.path, CHEMINS_VERIFIER, {});
    for (const Leftover& c : cases) {
      test::ScratchDir dir;
      dir.write("matrice.txt", kPath);
      if (withNames) dir.write("texte.txt", kNamesLf);
      dir.write(c.file, "reste");
      const test::CommandResult run = test::runCommandIn(dir.path, CHEMINS_VERIFIER, {});
      EXPECT_EQ(run.exitStatus, without.exitStatus) << c.file;
      if (c.mustAppear == nullptr) {
        EXPECT_EQ(run.out, without.out) << c.file;
        continue;
      }
      EXPECT_NE(run.out.find(c.mustAppear), std::string::npos) << c.file << "\n" << run.out;
      // With the first line cut off, the rest must equal the report made without the leftover. The
      // warning therefore comes first, takes a single line and alters nothing after it.
      EXPECT_EQ(run.out.substr(run.out.find('\n') + 1), without.out) << c.file;
    }
  }
}

// Several leftovers: a line each, in the order of their names, whatever order
// the folder lists them in.
TEST(Verifier, EveryLeftoverHasItsLine) {
  test::ScratchDir dir;
  dir.write("matrice.txt", kPath);
  // Written in an order that is not that of the names, and empty: the name alone makes a leftover,
  // not what the file holds.
  for (const char* file : {".texte.txt.bbbbbb", ".matrice.txt.aaaaaa.ancien", ".matrice.txt.aaaaaa"}) {
    dir.write(file, "");
  }
  const test::CommandResult run = test::runCommandIn(dir.path, CHEMINS_VERIFIER, {});
  EXPECT_EQ(run.exitStatus, 0);
  // The blank and colon belong to the search: .matrice.txt.aaaaaa is also the beginning of the
  // .ancien name and would otherwise match there. Being the shorter of the two, it sorts first.
  const std::size_t first = run.out.find(".matrice.txt.aaaaaa :");
  const std::size_t second = run.out.find(".matrice.txt.aaaaaa.ancien :");
  const std::size_t third = run.out.find(".texte.txt.bbbbbb :");
  EXPECT_EQ(first, 0u) << run.out;
  EXPECT_LT(first, second) << run.out;
  EXPECT_LT(second, third) << run.out;
  // A text that is not found gives npos, the largest value, which would pass the comparison above;
  // this check rules that out for the last line.
  EXPECT_NE(third, std::string::npos) << run.out;
}

}  // namespace
}  // namespace chemins
