#include "names_problems.h"

#include <algorithm>

#include "names_file.h"
#include "program_files.h"
#include "utf8.h"

namespace chemins::file_checks {

namespace {

// The offset of the first byte of every line that `bytes` shows, in order.
// A line feed that ends the file begins no line.
std::vector<std::uint64_t> lineStarts(std::string_view bytes, std::uint64_t fileSize) {
  std::vector<std::uint64_t> starts;
  if (fileSize > 0) {
    starts.push_back(0);
  }
  for (std::size_t at = bytes.find('\n'); at != std::string_view::npos; at = bytes.find('\n', at + 1)) {
    if (at + 1 < fileSize) {
      starts.push_back(at + 1);
    }
  }
  return starts;
}

Place placeOf(const std::vector<std::uint64_t>& starts, std::uint64_t offset) {
  const auto after = std::upper_bound(starts.begin(), starts.end(), offset);
  if (after == starts.begin()) {
    return {1, offset + 1};
  }
  const auto line = static_cast<std::uint64_t>(after - starts.begin());
  return {line, offset - *(after - 1) + 1};
}

Place endOfFile(std::string_view bytes, const std::vector<std::uint64_t>& starts) {
  if (bytes.empty()) {
    return {1, 1};
  }
  if (bytes.back() == '\n') {
    return {starts.size() + 1, 1};
  }
  return placeOf(starts, bytes.size());
}

void keep(NamesFindings& findings, const NamesProblem& problem) {
  ++findings.problems;
  if (findings.shown.size() < kShownProblems) {
    findings.shown.push_back(problem);
  }
}

NamesProblem misplaced(std::int32_t point, Place place, bool lineFound, Place readAt) {
  NamesProblem problem;
  problem.kind = NamesProblemKind::Misplaced;
  problem.point = point;
  problem.place = place;
  problem.lineFound = lineFound;
  problem.readAt = readAt;
  return problem;
}

// The length of the line that starts at `start`, line end (LF or CR LF)
// excluded, and whether a line end was seen; only `bytes` is looked at.
std::pair<std::uint64_t, bool> lineLength(std::string_view bytes, std::uint64_t start) {
  const std::size_t lineFeed = start < bytes.size() ? bytes.find('\n', start) : std::string_view::npos;
  if (lineFeed == std::string_view::npos) {
    return {bytes.size() - std::min<std::uint64_t>(start, bytes.size()), false};
  }
  const std::uint64_t length = lineFeed - start;
  return {length > 0 && bytes[lineFeed - 1] == '\r' ? length - 1 : length, true};
}

// A record that begins its own line, read as the program reads it: the
// width + 1 bytes it takes must be the whole line.
// A line that runs past the bytes given has a length that is not known: 0.
void examineRecord(std::string_view bytes, std::uint64_t fileSize, const std::vector<std::uint64_t>& starts,
                   std::int32_t point, std::int32_t size, std::int32_t width, NamesFindings& findings) {
  const std::uint64_t record = (static_cast<std::uint64_t>(width) + 3) * static_cast<std::uint64_t>(point);
  const auto taken = static_cast<std::uint64_t>(width) + 1;
  const auto [length, ended] = lineLength(bytes, record);
  const std::size_t zero = bytes.substr(record, std::min(length, taken)).find('\0');
  NamesProblem problem;
  problem.point = point;
  problem.bytes = ended || bytes.size() >= fileSize ? length : 0;
  if (zero != std::string_view::npos) {
    problem.kind = NamesProblemKind::ZeroByte;
    problem.place = placeOf(starts, record + zero);
  } else if (length > taken) {
    problem.kind = NamesProblemKind::LongLine;
    problem.place = placeOf(starts, record + taken);
  } else if (length < taken && ended && point == size - 1) {
    problem.kind = NamesProblemKind::ShortLastLine;
    problem.place = placeOf(starts, record + length);
  } else {
    return;
  }
  keep(findings, problem);
}

// The count of characters of a line in UTF-8, or -1 when it is not UTF-8.
std::int64_t utf8Characters(std::string_view line) {
  std::int64_t characters = 0;
  for (std::size_t at = 0; at < line.size(); ++characters) {
    const std::size_t length = utf8::decode(line, at).length;
    if (length == 0) return -1;
    at += length;
  }
  return characters;
}

}  // namespace

NamesWriting namesWriting(std::string_view bytes, std::int32_t size) {
  NamesWriting writing;
  writing.byteOrderMark = bytes.starts_with("\xEF\xBB\xBF");
  bytes.remove_prefix(writing.byteOrderMark ? 3 : 0);
  std::int64_t characters = -2;  // the count every line has so far; -1 once they differ
  bool sameBytes = true;
  bool wide = false;
  std::size_t longest = 0;
  std::size_t firstBytes = 0;
  for (std::int32_t line = 0; line < size && !bytes.empty(); ++line) {
    const std::size_t end = std::min(bytes.find('\n'), bytes.size());
    std::string_view text = bytes.substr(0, end);
    if (text.ends_with('\r')) text.remove_suffix(1);
    const std::int64_t count = utf8Characters(text);
    if (count < 0) {
      writing.encoding = NamesEncoding::NotUtf8;
      return writing;
    }
    firstBytes = line == 0 ? text.size() : firstBytes;
    sameBytes = sameBytes && text.size() == firstBytes;
    wide = wide || count != static_cast<std::int64_t>(text.size());
    characters = characters == -2 || characters == count ? count : -1;
    longest = std::max(longest, text.find_last_not_of(' ') + 1);
    bytes.remove_prefix(std::min(end + 1, bytes.size()));
  }
  if (wide && !sameBytes && characters >= 0) {
    writing.encoding = NamesEncoding::Utf8ByCharacters;
    writing.widthByBytes = static_cast<std::int32_t>(longest) - 1;
  }
  return writing;
}

// Beyond the bytes given, a line can only begin past the record the program
// reads there, since the bytes cover every record.
NamesFindings examineNames(std::string_view bytes, std::uint64_t fileSize, std::int32_t size,
                           std::int32_t width) {
  NamesFindings findings;
  if (!nameWidthUsable(width)) {
    keep(findings, NamesProblem{NamesProblemKind::BadWidth, {1, 1}, 0, false, {}, 0});
    return findings;
  }
  const std::vector<std::uint64_t> starts = lineStarts(bytes, fileSize);
  const auto pitch = static_cast<std::uint64_t>(width) + 3;
  if (size > 0 && fileSize > 0) {
    examineRecord(bytes, fileSize, starts, 0, size, width, findings);
  }
  for (std::int32_t point = 1; point < size; ++point) {
    const std::uint64_t record = pitch * static_cast<std::uint64_t>(point);
    const Place readAt = record < fileSize ? placeOf(starts, record) : Place{};
    if (static_cast<std::size_t>(point) < starts.size()) {
      if (starts[static_cast<std::size_t>(point)] != record) {
        keep(findings, misplaced(point, {static_cast<std::uint64_t>(point) + 1, 1}, true, readAt));
      } else {
        examineRecord(bytes, fileSize, starts, point, size, width, findings);
      }
    } else if (bytes.size() < fileSize) {
      keep(findings, misplaced(point, readAt, false, readAt));
    } else {
      keep(
          findings,
          NamesProblem{NamesProblemKind::Missing, endOfFile(bytes, starts), point, false, {}, starts.size()});
      break;
    }
  }
  return findings;
}

}  // namespace chemins::file_checks
