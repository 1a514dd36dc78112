/*
 * Builds one self-contained HTML page around an SVG drawing of a layered search, so that a reader
 * can step through the layers and zoom. The page is one string: a style block, the controls, one
 * paragraph of text per layer, the SVG itself and last the script that drives them. Markup, style
 * and script agree only through shared ids, classes and data attributes, so renaming one means
 * changing all three. The script also relies on classes inside the SVG, such as "rang2" on a point
 * or "couche3" on an edge, to decide what is filled, hidden or thickened at the current layer.
 */
#include "html_page.h"

#include <algorithm>
#include <random>

namespace chemins::dessiner {

namespace {

// Shows layer k (0 to the last): edges of later layers hidden, those of layer
// k drawn thicker, points of rank k or less filled. Reads and writes the
// fragment, so that a link can open the page at a given layer; without one
// the page opens at layer 0, point 1 alone, where the search starts, so that
// the arrow to the right shows it unfold one layer at a time.
constexpr std::string_view kScript = R"(
(function () {
  const last = Number(document.body.dataset.couches);
  const slider = document.getElementById('curseur');
  const shown = document.getElementById('couche');
  const lines = document.querySelectorAll('#lignes p');
  const classNumber = function (element, prefix) {
    for (const name of element.classList) {
      if (name.startsWith(prefix)) { return Number(name.slice(prefix.length)); }
    }
    return -1;
  };
  const show = function (k) {
    k = Math.max(0, Math.min(last, k));
    slider.value = k;
    shown.textContent = k;
    document.querySelectorAll('g.edge.choisie').forEach(function (edge) {
      const layer = classNumber(edge, 'couche');
      edge.style.display = layer > k ? 'none' : '';
      edge.classList.toggle('actuelle', layer === k);
    });
    document.querySelectorAll('g.node:not(.entete)').forEach(function (node) {
      const marked = !node.classList.contains('non-marque') && classNumber(node, 'rang') <= k;
      node.classList.toggle('atteint', marked);
    });
    lines.forEach(function (line) { line.hidden = Number(line.dataset.couche) !== k; });
    history.replaceState(null, '', '#couche=' + k);
  };
  const fromFragment = function () {
    const found = /couche=(\d+)/.exec(location.hash);
    show(found ? Number(found[1]) : 0);
  };
  document.getElementById('avant').addEventListener('click', function () { show(Number(slider.value) - 1); });
  document.getElementById('apres').addEventListener('click', function () { show(Number(slider.value) + 1); });
  slider.addEventListener('input', function () { show(Number(slider.value)); });
  // The slider, once it has the focus, moves itself on the arrows too: the
  // key's own action is cancelled, so that one press is one layer wherever
  // the focus is.
  document.addEventListener('keydown', function (event) {
    const step = event.key === 'ArrowLeft' ? -1 : event.key === 'ArrowRight' ? 1 : 0;
    if (step === 0 || event.altKey || event.ctrlKey || event.metaKey) { return; }
    event.preventDefault();
    show(Number(slider.value) + step);
  });
  window.addEventListener('hashchange', fromFragment);
  fromFragment();
})();
(function () {
  const frame = document.getElementById('dessin');
  const svg = frame.querySelector('svg');
  const shown = document.getElementById('zoom');
  if (svg === null) { return; }
  const width = svg.width.baseVal.value;
  const height = svg.height.baseVal.value;
  const fit = function () { return frame.clientWidth / width; };
  const zoom = function (z) {
    z = Math.max(0.05, Math.min(4, z));
    svg.style.width = (width * z) + 'px';
    svg.style.height = (height * z) + 'px';
    svg.dataset.zoom = z;
    shown.textContent = Math.round(z * 100) + ' %';
  };
  const now = function () { return Number(svg.dataset.zoom); };
  document.getElementById('moins').addEventListener('click', function () { zoom(now() / 1.25); });
  document.getElementById('plus').addEventListener('click', function () { zoom(now() * 1.25); });
  document.getElementById('reelle').addEventListener('click', function () { zoom(1); });
  document.getElementById('ajuster').addEventListener('click', function () { zoom(fit()); });
  // The whole picture when its names stay readable that way (at 60 % of
  // their size at least), else its real size, to be scrolled.
  zoom(fit() >= 0.6 ? Math.min(1, fit()) : 1);
})();
)";

// These fills win over the colours Graphviz writes as SVG attributes. The "depart" rule has the
// same weight as the "atteint" rule, so it must stay after it, or point 1 would turn green once
// reached. The "arrivee" rules name one class more and win wherever they stand; a point with both
// "depart" and "arrivee" therefore takes the colours of the last point.
constexpr std::string_view kStyle = R"(
body { font-family: Helvetica, Arial, sans-serif; margin: 1em; }
#commandes, #echelle { display: flex; gap: 0.6em; align-items: center; margin-bottom: 0.5em; }
#lignes p { font-family: monospace; white-space: pre-wrap; margin: 0.3em 0 0.8em; min-height: 1.2em; }
#dessin { overflow-x: auto; }
#dessin svg { display: block; }
g.node.atteint path, g.node.atteint polygon, g.node.atteint ellipse { fill: #c7e9c0; }
g.node.depart path, g.node.depart polygon { fill: #9ecae1; }
g.node.arrivee.atteint path, g.node.arrivee.atteint polygon { fill: #fdae6b; }
g.node.arrivee:not(.atteint) path, g.node.arrivee:not(.atteint) polygon { fill: white; }
g.edge.actuelle path, g.edge.actuelle polygon { stroke-width: 4; }
g.edge.actuelle text { font-weight: bold; }
)";

// A large drawing opens at its real size, to be scrolled; these set its scale.
constexpr std::string_view kZoomControls =
    "<div id=\"echelle\">\n"
    "<button id=\"moins\" type=\"button\">Zoom \u2212</button>\n"
    "<button id=\"plus\" type=\"button\">Zoom +</button>\n"
    "<button id=\"reelle\" type=\"button\">Taille réelle</button>\n"
    "<button id=\"ajuster\" type=\"button\">Tout voir</button>\n"
    "<span>Échelle <output id=\"zoom\">100 %</output></span>\n</div>\n";

// 128 bits from the system's random source, in hexadecimal.
std::string freshNonce() {
  std::random_device source;
  std::string nonce;
  // Four words of eight digits each make 32 characters, all of them letters or digits that need no
  // escaping in the policy or in the attribute.
  for (int k = 0; k < 4; ++k) {
    const unsigned int word = source();
    // The highest four bits come first and zeros are kept, so each word has a fixed width: 0x2a
    // gives "0000002a".
    for (int shift = 28; shift >= 0; shift -= 4) {
      nonce.push_back("0123456789abcdef"[(word >> shift) & 0xF]);
    }
  }
  return nonce;
}

// The SVG element alone: the XML declaration and doctype have no place in
// HTML.
std::string_view svgElement(std::string_view svg) {
  // Whatever stands before the tag is dropped, comments included; text without the tag comes back
  // whole. The result is a view into the caller's text, which must outlive it.
  const std::size_t start = svg.find("<svg");
  return start == std::string_view::npos ? svg : svg.substr(start);
}

// Every line starts hidden, and the script shows the one whose data-couche equals the current
// layer. The text is escaped here, so callers pass it raw; its line feeds show as line breaks
// because the style keeps white space.
std::string layerLine(std::int64_t layer, const std::string& text) {
  return "<p data-couche=\"" + std::to_string(layer) + "\" hidden>" + htmlEscaped(text) + "</p>\n";
}

// Point 1 by its name, when the drawing shows names.
std::string startText(const Drawing& drawing) {
  // Points are numbered from 0 in the drawing and from 1 for the reader, so index 0 is point 1.
  const auto start = std::find_if(drawing.points.begin(), drawing.points.end(),
                                  [](const DrawnPoint& point) { return point.point == 0; });
  // A label of "1" is taken as the bare number, not a name. A label "A" gives "A (point 1)"; the
  // end test comes first, so that a missing point is never read.
  return start == drawing.points.end() || start->label == "1" ? "le point 1" : start->label + " (point 1)";
}

// Layer 0 is point 1 alone; each later layer shows the program's line for it
// (its edges), and the last one also how the search ended.
std::string printedLines(const Drawing& drawing, const SearchRecord& search,
                         const std::vector<std::string>& printed) {
  std::string lines = layerLine(0, "Couche 0 : " + startText(drawing) + ".");
  for (std::int64_t layer = 1; layer <= drawing.layers; ++layer) {
    // Layer 0 has no printed line, so the lines are one behind: layer 3 reads printed[2]. A layer
    // past the end of the list keeps its heading with nothing after it.
    const auto index = static_cast<std::size_t>(layer - 1);
    std::string text = "Couche " + std::to_string(layer) + " : " +
                       (index < printed.size() ? labelText(printed[index]) : std::string());
    if (layer == drawing.layers) {
      text.append(search.endMessage.empty() ? "" : "\n").append(labelText(search.endMessage));
    }
    lines += layerLine(layer, text);
  }
  return lines;
}

}  // namespace

// Quotes are escaped as well, so the result fits in an attribute value as in text. Bytes of
// multi-byte UTF-8 characters match no case and pass unchanged. Apply it once only: a second pass
// would turn "&lt;" into "&amp;lt;".
std::string htmlEscaped(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&#39;";
        break;
      default:
        escaped.push_back(c);
    }
  }
  return escaped;
}

// The printed lines and the end message are escaped on their way in, but the SVG goes in as
// markup, so it must be well formed already. It must also come from the same drawing, whose layer
// count sets the slider's range.
std::string htmlPage(const Drawing& drawing, const SearchRecord& search,
                     const std::vector<std::string>& printed, std::string_view svg) {
  // The same value must appear in the policy and on the script element, or the browser refuses to
  // run the script. Inline handlers such as onclick would be refused too, which is why the script
  // attaches its own listeners.
  const std::string nonce = freshNonce();
  const std::string last = std::to_string(drawing.layers);
  // The policy blocks every outside resource, so style and script have to be inline. The script
  // element stays last because it runs as soon as it is parsed and looks up the controls, the
  // lines and the SVG at once.
  return "<!DOCTYPE html>\n<html lang=\"fr\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
         "style-src 'unsafe-inline'; script-src 'nonce-" +
         nonce +
         "'\">\n"
         "<title>chemins : la recherche couche par couche</title>\n<style>" +
         std::string(kStyle) + "</style>\n</head>\n<body data-couches=\"" + last +
         "\">\n<div id=\"commandes\">\n"
         "<button id=\"avant\" type=\"button\">\u25C0 Couche précédente</button>\n"
         "<input id=\"curseur\" type=\"range\" min=\"0\" max=\"" +
         last + "\" value=\"0" +
         "\" aria-label=\"Couche\">\n<button id=\"apres\" type=\"button\">Couche suivante \u25B6</button>\n"
         "<span>Couche <output id=\"couche\">" +
         "0</output> sur " + last +
         " "
         "(flèches du clavier : couche précédente ou suivante)</span>\n</div>\n" +
         std::string(kZoomControls) + "<div id=\"lignes\">\n" + printedLines(drawing, search, printed) +
         "</div>\n<div id=\"dessin\">\n" + std::string(svgElement(svg)) + "\n</div>\n<script nonce=\"" +
         nonce + "\">" + std::string(kScript) + "</script>\n</body>\n</html>\n";
}

}  // namespace chemins::dessiner
