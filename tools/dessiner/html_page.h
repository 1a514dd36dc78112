// The search step by step: one self-contained HTML page (no network, no file
// beside it) with the drawing's SVG inline and controls (two buttons, a
// slider, the arrow keys, the fragment "#couche=K") to show one layer at a
// time. At layer K the edges selected up to layer K are shown, those of layer
// K emphasised, the points marked by then filled, and a line of text gives
// what the program printed at that layer.
//
// Invariants:
// - Every text that comes from the files reaches the page escaped (the SVG is
//   Graphviz's, which escapes its labels; the printed lines are escaped here)
//   and never inside the script. The page's policy lets only its own script
//   run, by a nonce drawn afresh for each page, and loads nothing.
// - The script reads only the classes the SVG's groups carry (graphviz_svg.h).
// - The page opens at layer 0 unless its fragment names a layer; one press of
//   an arrow key moves one layer, whether the slider has the focus or not.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "drawing.h"

namespace chemins::dessiner {

// Text made safe inside HTML elements and attribute values.
std::string htmlEscaped(std::string_view text);

// `printed` holds what the program prints, one line a layer.
std::string htmlPage(const Drawing& drawing, const SearchRecord& search,
                     const std::vector<std::string>& printed, std::string_view svg);

}  // namespace chemins::dessiner
