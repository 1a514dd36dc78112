#include "verification.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "layered_search.h"
#include "matrix_layout.h"
#include "names_file.h"
#include "names_problems.h"
#include "platform/paths.h"
#include "platform/platform.h"
#include "program_files.h"
#include "system_reason.h"
#include "utf8.h"

namespace chemins::file_checks {

namespace {

using Lines = std::vector<std::string>;

void append(Lines& lines, const Lines& more) { lines.insert(lines.end(), more.begin(), more.end()); }

std::string joined(const Lines& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += '\n';
  }
  return text;
}

// Why the check cannot run at all, or empty when it can.
std::string folderProblem(const std::string& folder) {
  std::error_code error;
  if (folder.empty()) {
    return {};
  }
  if (!std::filesystem::exists(platform::pathOf(folder), error)) {
    return "dossier introuvable : " + folder;
  }
  if (!std::filesystem::is_directory(platform::pathOf(folder), error)) {
    return folder + " n'est pas un dossier";
  }
  return {};
}

// Why matrice.txt could not be opened or read: `error` is the errno, which
// the system's reason is given for.
std::string matrixFileProblem(const std::string& folder, int error) {
  const std::string path = pathIn(folder, "matrice.txt");
  std::error_code failure;
  if (!std::filesystem::exists(platform::pathOf(path), failure) && error == ENOENT) {
    return "pas de fichier " + path;
  }
  if (!std::filesystem::is_regular_file(platform::pathOf(path), failure) && failure.value() == 0 &&
      error == 0) {
    return path + " n'est pas un fichier";
  }
  return path + " : " + systemReason(error);
}

// When the search ends early, the program's own message is quoted as it is.
std::string searchLine(RunState& state) {
  const SearchRecord record = recordSearch(state, false);
  const SearchEnd& end = record.end;
  const std::string& message = record.endMessage;
  const std::string layers = countOf(static_cast<std::uint64_t>(end.layers), "couche", "couches");
  switch (end.kind) {
    case SearchEnd::Kind::LastPointReached:
      return "recherche : le point " + std::to_string(state.size) + " est atteint après " + layers;
    case SearchEnd::Kind::Unreachable:
      return "recherche : le programme affichera « " + message + " »";
    case SearchEnd::Kind::NeverReached:
    case SearchEnd::Kind::Stopped:  // a record never stops
      break;
  }
  return "recherche : après " + layers + ", le programme affichera « " + message + " »";
}

// What the verifier says of matrice.txt read with `size`: its problems, with
// the layouts written by mistake that explain them, the verdict and, unless
// the caller keeps the matrix loaded, what the search will do. Returns whether the program will use
// the matrix; `clean` tells whether nothing but warnings was found. When the
// check could not be made (a read error, a shortage of memory), `problem`
// says why and the result is false.
bool verifyMatrix(const VerifierRequest& request, std::int32_t size, Lines& lines, bool& clean,
                  std::string& problem) {
  const std::string& folder = request.folder;
  RunState own;
  RunState& state = request.loaded != nullptr ? *request.loaded : own;
  const MatrixReport report = reportOnMatrix(state, folder, size);
  if (report.verdict == MatrixVerdict::Unreadable) {
    problem = matrixFileProblem(folder, report.readError);
    return false;
  }
  if (report.findings.noMemory) {
    problem = "non vérifiable : pas assez de mémoire";
    return false;
  }
  if (size < 1) {
    lines.push_back(
        "matrice.txt:1:1 : aucun nombre sur la première ligne : la taille ne peut pas en être tirée "
        "(donnez-la "
        "avec --taille)");
  }
  if (report.verdict != MatrixVerdict::Usable || report.findings.errors != 0) {
    append(lines, matrixLayoutLinesOf(folder));
  }
  append(lines, problemLines(report.findings, size));
  lines.push_back(verdictLine(report));
  clean = report.findings.errors == 0;
  if (report.verdict != MatrixVerdict::Usable) {
    return false;
  }
  if (request.loaded == nullptr) {
    lines.push_back(searchLine(state));
  }
  return true;
}

struct NamesStart {
  std::string bytes;
  std::uint64_t fileSize = 0;
};

// nullopt when the file cannot be opened or read; `reason` then says why,
// when the system said.
std::optional<NamesStart> readNamesStart(const std::string& path, std::uint64_t limit, int& reason) {
  std::error_code error;
  const std::uint64_t fileSize = std::filesystem::file_size(platform::pathOf(path), error);
  errno = 0;
  const FileHandle file(error ? nullptr : platform::openFile(path, "rb"));
  reason = errno;
  if (!file || !std::filesystem::is_regular_file(platform::pathOf(path), error)) {
    return std::nullopt;
  }
  NamesStart start{std::string(static_cast<std::size_t>(std::min(fileSize, limit)), '\0'), fileSize};
  start.bytes.resize(std::fread(start.bytes.data(), 1, start.bytes.size(), file.get()));
  if (std::ferror(file.get()) != 0) {
    reason = errno;
    return std::nullopt;
  }
  return start;
}

enum class NamesOutcome { Absent, Fits, Problems };

struct NamesVerdict {
  NamesOutcome outcome = NamesOutcome::Absent;
  std::int32_t width = 0;
};

std::string namesSummary(std::int32_t width, const NamesFindings& findings) {
  std::string text = "texte.txt : largeur " + std::to_string(width);
  if (nameWidthUsable(width)) {
    text += " (noms de " + countOf(static_cast<std::uint64_t>(width) + 1, "octet", "octets") + ")";
  }
  return text + ", " +
         (findings.problems == 0 ? "convient" : countOf(findings.problems, "problème", "problèmes"));
}

// The names of `size` points read with the width asked for or the one the
// first line implies, as the program reads them.
NamesOutcome examineNamesFile(const VerifierRequest& request, std::int32_t size, NamesVerdict& verdict,
                              Lines& lines) {
  const std::string path = pathIn(request.folder, "texte.txt");
  int reason = 0;
  std::optional<NamesStart> start = readNamesStart(path, kFirstLineBytes, reason);
  verdict.width = start ? request.width.value_or(widthFromRecords(start->bytes)) : 0;
  if (start && nameWidthUsable(verdict.width) && start->bytes.size() < start->fileSize &&
      namesReach(size, verdict.width) > start->bytes.size()) {
    start = readNamesStart(path, namesReach(size, verdict.width), reason);
  }
  if (!start) {
    const std::string why = reason != 0 ? " (" + systemReason(reason) + ")" : "";
    lines.push_back("texte.txt : illisible" + why + ", le programme affichera des noms vides");
    return NamesOutcome::Problems;
  }
  const NamesFindings findings = examineNames(start->bytes, start->fileSize, size, verdict.width);
  RunState names;
  names.size = size;
  openNames(names, request.folder, verdict.width);
  const WidthOrigin origin = request.width          ? WidthOrigin::Option
                             : start->fileSize == 0 ? WidthOrigin::EmptyFile
                                                    : WidthOrigin::FirstLine;
  append(lines, namesWritingLines(namesWriting(start->bytes, size), request.folder));
  append(lines, namesProblemLines(findings, names, origin));
  lines.push_back(namesSummary(verdict.width, findings));
  return findings.problems == 0 ? NamesOutcome::Fits : NamesOutcome::Problems;
}

NamesVerdict verifyNames(const VerifierRequest& request, std::int32_t size, Lines& lines) {
  NamesVerdict verdict;
  std::error_code error;
  if (!std::filesystem::exists(platform::pathOf(pathIn(request.folder, "texte.txt")), error)) {
    lines.push_back("texte.txt : absent, le programme désignera les points par leur numéro");
  } else if (size < 1) {
    lines.push_back("texte.txt : non vérifié, faute de taille");
    verdict.outcome = NamesOutcome::Problems;
  } else {
    verdict.outcome = examineNamesFile(request, size, verdict, lines);
  }
  return verdict;
}

// A name the importer gives its files while it places them: its temporary
// file, "." + target + "." + six letters or digits, and, with ".ancien"
// after that, the old file it keeps until both are in place. Any other
// character rules the name out, so nothing else in the folder is named.
bool isPlacementName(std::string_view name, std::string_view target, bool& kept) {
  constexpr std::string_view kKept = ".ancien";
  constexpr std::size_t kLetters = 6;
  kept = name.ends_with(kKept);
  const std::string_view stem = kept ? name.substr(0, name.size() - kKept.size()) : name;
  if (stem.size() != target.size() + 2 + kLetters || stem[0] != '.' || !stem.substr(1).starts_with(target) ||
      stem[1 + target.size()] != '.') {
    return false;
  }
  return std::all_of(stem.end() - kLetters, stem.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

// The file name when it is all ASCII (the only names the importer leaves),
// read from the system's own form so that no conversion can fail.
std::optional<std::string> asciiName(const std::filesystem::path& path) {
  const std::filesystem::path file = path.filename();
  std::string name;
  for (const auto c : file.native()) {
    if (c < 0x20 || c > 0x7E) return std::nullopt;
    name += static_cast<char>(c);
  }
  return name;
}

std::optional<std::string> leftoverLine(const std::string& name) {
  for (const std::string_view target : {"matrice.txt", "texte.txt"}) {
    bool kept = false;
    if (isPlacementName(name, target, kept)) {
      const std::string what = kept ? "l'ancien " + std::string(target) + " gardé le temps de le remplacer"
                                    : "un nouveau " + std::string(target) + " pas mis en place";
      return utf8::displayed(name) + " : importation interrompue dans ce dossier (" + what +
             "), matrice.txt et texte.txt peuvent ne pas venir de la même importation";
    }
  }
  return std::nullopt;
}

// A warning for each file an import killed while placing its files left in
// the folder, in the order of the names: the pair may then be half old, half
// new. A folder that cannot be listed gives none; the check goes on.
Lines leftoverLines(const std::string& folder) {
  Lines lines;
  std::error_code error;
  std::filesystem::directory_iterator entry(platform::pathOf(folder.empty() ? "." : folder), error);
  for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
    const std::optional<std::string> name = asciiName(entry->path());
    const std::optional<std::string> line = name ? leftoverLine(*name) : std::nullopt;
    if (line) lines.push_back(*line);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

std::string answersLine(bool usable, std::int32_t size, const NamesVerdict& names) {
  if (size < 1) {
    return "réponses : aucune tant que la taille est inconnue";
  }
  if (!usable) {
    return "réponses : aucune, le programme refusera cette matrice";
  }
  const std::string answers = "réponses : " + std::to_string(size);
  return names.outcome == NamesOutcome::Fits ? answers + ", 1, " + std::to_string(names.width)
                                             : answers + ", 0";
}

VerifierResult couldNotRun(const std::string& problem) {
  return VerifierResult{2, "", "chemins-verifier : " + problem + "\n"};
}

}  // namespace

// A matrix that cannot be opened or read cannot be checked at all.
VerifierResult verify(const VerifierRequest& request) {
  VerifierResult result;
  std::string problem = folderProblem(request.folder);
  FirstLine first;
  if (problem.empty()) {
    first = countFirstLine(pathIn(request.folder, "matrice.txt"), !request.size);
    problem =
        first.opened && first.error == 0 ? std::string() : matrixFileProblem(request.folder, first.error);
  }
  if (!problem.empty()) {
    return couldNotRun(problem);
  }
  const std::int32_t size = request.size.value_or(first.numbers);
  Lines lines = leftoverLines(request.folder);
  bool clean = true;
  const bool usable = verifyMatrix(request, size, lines, clean, problem);
  if (!problem.empty()) {
    return couldNotRun(problem);
  }
  const NamesVerdict names = verifyNames(request, size, lines);
  lines.push_back(answersLine(usable, size, names));
  result.out = joined(lines);
  result.status = usable && clean && names.outcome != NamesOutcome::Problems ? 0 : 1;
  return result;
}

}  // namespace chemins::file_checks
