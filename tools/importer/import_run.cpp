#include "import_run.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "file_placement.h"
#include "import_formats.h"
#include "import_writer.h"
#include "matrix_problems.h"
#include "program_files.h"
#include "utf8.h"

namespace chemins::importer {

namespace {

constexpr std::size_t kShownNotes = 20;

// Every line the importer says goes out as the verifier shows a name: its
// control characters (ESC, the C1 controls), bidirectional controls and
// malformed bytes written out, so that nothing read from a file or typed on
// the command line can drive the terminal. Line ends stay line ends.
void put(std::FILE* stream, std::string_view text) {
  std::string shown;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    shown += utf8::displayed(text.substr(at, end - at));
    if (end < text.size()) shown += '\n';
    at = end + 1;
  }
  std::fwrite(shown.data(), 1, shown.size(), stream);
}

std::string where(const std::string& source, std::uint32_t line) {
  return line == 0 ? source + " : " : source + ":" + std::to_string(line) + " : ";
}

// At most kShownNotes of them, then how many more.
void showNotes(std::FILE* stream, std::string_view prefix, const std::string& source,
               const std::vector<Note>& notes) {
  for (std::size_t k = 0; k < notes.size() && k < kShownNotes; ++k) {
    put(stream, std::string(prefix) + where(source, notes[k].line) + notes[k].text + "\n");
  }
  if (notes.size() > kShownNotes) {
    put(stream,
        std::string(prefix) + source + " : et " + std::to_string(notes.size() - kShownNotes) + " de plus\n");
  }
}

std::string summary(const std::string& source, const ImportModel& model) {
  std::string line = source + " : " + file_checks::countOf(model.names.size(), "point", "points") + ", " +
                     file_checks::countOf(model.edges.size(), "arête", "arêtes");
  if (model.duplicates != 0 || model.loops != 0) {
    line += " (ignorées : " + std::to_string(model.duplicates) + " en double, " +
            std::to_string(model.loops) + (model.loops > 1 ? " boucles)" : " boucle)");
  }
  return line + "\n";
}

// The model read from the input the request names; false (the reason said)
// when the input cannot be read at all.
bool readInput(const ImportRequest& request, ImportModel& model, std::string& source) {
  if (request.from) {
    source = *request.from;
    readFolder(*request.from, model);
    return true;
  }
  source = request.input;
  std::string why;
  const std::optional<std::string> text = readWhole(request.input, why);
  if (!text) {
    put(stderr, "chemins-importer : " + request.input + " : " + why + "\n");
    return false;
  }
  const Format& format = request.format != nullptr ? *request.format : formatOf(request.input);
  format.read(*text, request.choices, model);
  if (model.names.empty() && model.errors.empty()) {
    model.errors.push_back({0, "aucun point : rien à importer"});
  }
  return true;
}

// The name that `order` makes point `point` (0-based).
const std::string& nameAt(const ImportModel& model, const std::vector<std::uint32_t>& order,
                          std::uint32_t point) {
  std::uint32_t found = 0;
  while (order[found] != point) ++found;
  return model.names[found];
}

std::string writtenLine(const std::string& folder, const ImportModel& model,
                        const std::vector<std::uint32_t>& order, const Network& network) {
  const std::string place = folder.empty() ? std::string() : folder + "/";
  std::string line = "écrits : " + place + "matrice.txt (" +
                     file_checks::countOf(static_cast<std::uint64_t>(network.size), "ligne", "lignes") +
                     "), " + place + "texte.txt (noms de " +
                     file_checks::countOf(longestName(model), "octet", "octets") + " au plus)\n";
  if (!lastReachable(network)) {
    line += "attention : aucun chemin ne mène de " + quoted(nameAt(model, order, 0)) + " à " +
            quoted(nameAt(model, order, network.size - 1)) + " : le programme dira « " +
            file_checks::endMessageOf(SearchEnd::Kind::Unreachable, static_cast<std::int32_t>(network.size)) +
            " »\n";
  }
  return line;
}

// Both files into the folder; why they are not there, and what a failure
// left changed.
Placed writeFiles(const ImportRequest& request, const std::string& folder, const ImportModel& model,
                  const std::vector<std::uint32_t>& order, const Network& network) {
  return placeFiles(folder.empty() ? "." : folder,
                    {{"matrice.txt", [&](std::FILE* file) { return writeMatrix(file, network); }},
                     {"texte.txt", [&](std::FILE* file) { return writeNames(file, model, order); }}},
                    request.force);
}

// What was read, dropped and written, and the answers to type.
int report(const std::string& source, const std::string& folder, const ImportModel& model,
           const std::vector<std::uint32_t>& order, const Network& network) {
  put(stdout, summary(source, model));
  showNotes(stdout, "", source, model.notes);
  put(stdout, writtenLine(folder, model, order, network));
  put(stdout,
      "réponses : " + std::to_string(network.size) + ", 1, " + std::to_string(longestName(model) - 1) + "\n");
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    put(stderr, "chemins-importer : écriture impossible sur la sortie standard (les fichiers sont écrits)\n");
    return 1;
  }
  return 0;
}

}  // namespace

int runImport(const ImportRequest& request) {
  ImportModel model;
  std::string source;
  try {
    if (!readInput(request, model, source)) return 1;
  } catch (const ReaderAbsent& absent) {
    put(stderr, "chemins-importer : " + source + " : ce chemins-importer est construit sans " +
                    std::string(absent.library) + " : il ne lit pas le format " + std::string(absent.format) +
                    " ; exportez le réseau en liste d'arêtes (CSV)\n");
    return 2;
  }
  const std::vector<std::uint32_t> order = pointOrder(model, request.first, request.last);
  if (!model.errors.empty()) {
    showNotes(stderr, "chemins-importer : ", source, model.errors);
    put(stderr, "chemins-importer : rien n'a été écrit\n");
    return 1;
  }
  const Network network = networkOf(model, order);
  const std::string folder = !request.folder.empty() ? request.folder : request.from.value_or("");
  const Placed placed = writeFiles(request, folder, model, order, network);
  if (!placed.problem.empty()) {
    // Status 3 says that the folder is no longer as it was: the message says
    // which file is new and where the old one stayed.
    const std::string left = placed.changed.empty() ? "rien n'a été changé" : placed.changed;
    put(stderr, "chemins-importer : " + placed.problem + " ; " + left + "\n");
    return placed.changed.empty() ? 1 : 3;
  }
  return report(source, folder, model, order, network);
}

}  // namespace chemins::importer
