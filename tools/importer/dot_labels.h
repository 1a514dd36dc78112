// A Graphviz label as plain text, the name a point takes from it: what
// Graphviz would show, on one line.
//
// - Escapes: \N is the node's ID, \G the graph's name; \n, \l and \r (the
//   line breaks, centred, left and right) are a space; a backslash before any
//   other character is that character.
// - A record label (shape record or Mrecord): its fields, the text between
//   the |, { and } that separate them, each without its <port>, joined by a
//   space; a backslash makes any of those characters part of the text.
// - An HTML label: the text between its tags, <BR/> a space, the entities of
//   XML (&amp; &lt; &gt; &quot; &apos;) and numeric ones (&#233; &#xE9;)
//   decoded.
// - Runs of blanks become one space, and none is kept at either end.
//
// Invariants: the text holds no line end, tab or zero byte of its own making;
// an empty result means the label shows no text (the caller names the point
// by its ID).
#pragma once

#include <string>
#include <string_view>

namespace chemins::importer {

enum class LabelKind { Plain, Record, Html };

struct LabelContext {
  std::string_view id;     // the node's ID, for \N
  std::string_view graph;  // the graph's name, for \G
};

std::string plainLabel(std::string_view label, LabelKind kind, const LabelContext& context);

// `text` with its entities decoded as an HTML label's are, and nothing else
// changed: what GML's strings hold (&#233; for é).
std::string withEntities(std::string_view text);

}  // namespace chemins::importer
