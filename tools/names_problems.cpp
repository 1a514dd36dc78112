/*
 * Compares where each point's line begins with where the program reads that point's name, and
 * records each difference. examineNames() lists the line starts once, then walks the points in
 * order, turning offsets into places for the messages. An unusable width or a missing line ends
 * the walk early, as one problem that speaks for the rest.
 */
#include "names_problems.h"

#include <algorithm>

#include "companion.h"
#include "names_file.h"

namespace chemins::companion {

namespace {

// The offset of the first byte of every line that `bytes` shows, in order.
// A line feed that ends the file begins no line.
std::vector<std::uint64_t> lineStarts(std::string_view bytes, std::uint64_t fileSize) {
  std::vector<std::uint64_t> starts;
  if (fileSize > 0) {
    starts.push_back(0);
  }
  for (std::size_t at = bytes.find('\n'); at != std::string_view::npos; at = bytes.find('\n', at + 1)) {
    // Measured against the whole file, not the bytes given: a line feed that ends a partial view
    // still begins a line.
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

}  // namespace

// Beyond the bytes given, a line can only begin past the record the program
// reads there, since the bytes cover every record.
NamesFindings examineNames(std::string_view bytes, std::uint64_t fileSize, std::int32_t size,
                           std::int32_t width) {
  NamesFindings findings;
  // Must come before the pitch is computed, where a negative width would turn into a huge unsigned
  // number.
  if (!nameWidthUsable(width)) {
    keep(findings, NamesProblem{NamesProblemKind::BadWidth, {1, 1}, 0, false, {}, 0});
    return findings;
  }
  const std::vector<std::uint64_t> starts = lineStarts(bytes, fileSize);
  const auto pitch = static_cast<std::uint64_t>(width) + 3;
  // Point 0 is skipped: its name is read at byte 0 whatever the width.
  for (std::int32_t point = 1; point < size; ++point) {
    const std::uint64_t record = pitch * static_cast<std::uint64_t>(point);
    const Place readAt = record < fileSize ? placeOf(starts, record) : Place{};
    if (static_cast<std::size_t>(point) < starts.size()) {
      if (starts[static_cast<std::size_t>(point)] != record) {
        keep(findings, misplaced(point, {static_cast<std::uint64_t>(point) + 1, 1}, true, readAt));
      }
    } else if (bytes.size() < fileSize) {
      // The file goes on past the bytes given, so the line is not missing, only further on; the
      // reading place is the one place known.
      keep(findings, misplaced(point, readAt, false, readAt));
    } else {
      // Every later point lacks a line too, so one problem stands for them all: 8 lines for 10
      // points stop here at point 8, counted from 0.
      keep(
          findings,
          NamesProblem{NamesProblemKind::Missing, endOfFile(bytes, starts), point, false, {}, starts.size()});
      break;
    }
  }
  return findings;
}

}  // namespace chemins::companion
