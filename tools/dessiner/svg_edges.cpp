#include "svg_edges.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <utility>

namespace chemins::dessiner {

namespace {

// Graphviz's "dark28" palette, one colour per layer in turn.
constexpr const char* kLayerColours[] = {"#1b9e77", "#d95f02", "#7570b3", "#e7298a",
                                         "#66a61e", "#e6ab02", "#a6761d", "#666666"};
constexpr double kArrowLength = 10;
constexpr double kArrowHalfWidth = 4;

struct Point {
  double x = 0;
  double y = 0;
};

Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
Point operator*(double k, Point a) { return {k * a.x, k * a.y}; }
double length(Point a) { return std::hypot(a.x, a.y); }

Point unit(Point a) {
  const double size = length(a);
  return size == 0 ? Point{1, 0} : (1 / size) * a;
}

// Where the ray from the box's centre towards `toward` leaves the box.
Point border(const Box& box, Point toward) {
  const Point direction = toward - Point{box.x, box.y};
  const double byWidth = direction.x == 0 ? 1e300 : box.halfWidth / std::abs(direction.x);
  const double byHeight = direction.y == 0 ? 1e300 : box.halfHeight / std::abs(direction.y);
  return Point{box.x, box.y} + std::min({byWidth, byHeight, 1.0}) * direction;
}

std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

std::string pair(Point a) { return number(a.x) + "," + number(a.y); }

// A quadratic curve from box to box, bent to the left of its direction by
// `bend` times its length.
struct Curve {
  Point start;
  Point control;
  Point end;
};

Curve curveBetween(const Box& from, const Box& to, double bend) {
  const Point a{from.x, from.y};
  const Point b{to.x, to.y};
  const Point along = b - a;
  const Point control = 0.5 * (a + b) + bend * Point{along.y, -along.x};
  return {border(from, control), control, border(to, control)};
}

std::string pathOf(const Curve& curve) {
  return std::string("M")
      .append(pair(curve.start))
      .append(" Q")
      .append(pair(curve.control))
      .append(" ")
      .append(pair(curve.end));
}

// The group's opening, its title and its classes. Built by appending: g++ 12
// warns falsely about a short literal put before a temporary string.
std::string groupStart(std::size_t index, const DrawnEdge& edge, const std::string& classes) {
  std::string group;
  group.append("<g id=\"edge").append(std::to_string(index)).append("\" class=\"edge ").append(classes);
  group.append("\">\n<title>p").append(std::to_string(edge.source + 1)).append("-&gt;p");
  group.append(std::to_string(edge.destination + 1)).append("</title>\n");
  return group;
}

Point along(const Curve& curve, double t) {
  return (1 - t) * (1 - t) * curve.start + 2 * (1 - t) * t * curve.control + t * t * curve.end;
}

// The rectangles already taken on the picture (the points' boxes, the
// headings and the layer numbers placed so far), looked up by squares of
// kSquare points so that thousands of labels stay quick to place.
constexpr double kSquare = 64;

struct Rectangle {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
};

struct Taken {
  std::map<std::pair<std::int64_t, std::int64_t>, std::vector<Rectangle>> squares;
};

bool overlap(const Rectangle& a, const Rectangle& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

template <typename Visit>
void eachSquare(const Rectangle& r, Visit visit) {
  for (auto x = static_cast<std::int64_t>(std::floor(r.left / kSquare));
       static_cast<double>(x) * kSquare < r.right; ++x) {
    for (auto y = static_cast<std::int64_t>(std::floor(r.top / kSquare));
         static_cast<double>(y) * kSquare < r.bottom; ++y) {
      visit(std::make_pair(x, y));
    }
  }
}

bool isFree(const Taken& taken, const Rectangle& r) {
  bool free = true;
  eachSquare(r, [&](const std::pair<std::int64_t, std::int64_t>& square) {
    const auto found = taken.squares.find(square);
    if (found != taken.squares.end()) {
      for (const Rectangle& other : found->second) {
        free = free && !overlap(r, other);
      }
    }
  });
  return free;
}

void take(Taken& taken, const Rectangle& r) {
  eachSquare(
      r, [&](const std::pair<std::int64_t, std::int64_t>& square) { taken.squares[square].push_back(r); });
}

Rectangle around(const Box& box) {
  return {box.x - box.halfWidth, box.y - box.halfHeight, box.x + box.halfWidth, box.y + box.halfHeight};
}

// A layer number's rectangle centred on `centre`: 12-point digits.
Rectangle labelAt(Point centre, std::size_t digits) {
  const double half = 3.5 * static_cast<double>(digits) + 2;
  return {centre.x - half, centre.y - 7, centre.x + half, centre.y + 7};
}

// Where an edge's layer number goes: the first free place along its curve,
// from the middle outwards, then a little to either side of it; failing
// those, the nearest free place on rings around the middle, so that no two
// numbers ever print over one another, nor under a point's box.
Point labelPlace(Taken& taken, const Curve& curve, std::size_t digits) {
  const Point direction = unit(curve.end - curve.start);
  const Point normal{-direction.y, direction.x};
  for (const double side : {0.0, 9.0, -9.0}) {
    for (const double t : {0.5, 0.42, 0.58, 0.34, 0.66, 0.26, 0.74, 0.18, 0.82}) {
      const Point centre = along(curve, t) + side * normal;
      if (isFree(taken, labelAt(centre, digits))) {
        take(taken, labelAt(centre, digits));
        return centre;
      }
    }
  }
  const Point middle = along(curve, 0.5);
  for (int ring = 1;; ++ring) {
    const int steps = 8 * ring;
    for (int step = 0; step < steps; ++step) {
      const double angle = 6.283185307179586 * step / steps;
      const Point centre = middle + (10.0 * ring) * Point{std::cos(angle), std::sin(angle)};
      if (isFree(taken, labelAt(centre, digits))) {
        take(taken, labelAt(centre, digits));
        return centre;
      }
    }
  }
}

std::string selectedGroup(std::size_t index, const DrawnEdge& edge, const Curve& curve, Point label) {
  const std::string colour = kLayerColours[static_cast<std::size_t>((edge.layer - 1) % 8)];
  const Point direction = unit(curve.end - curve.control);
  const Point normal{-direction.y, direction.x};
  const Point base = curve.end - kArrowLength * direction;
  const std::string layer = std::to_string(edge.layer);
  std::string group = groupStart(index, edge, "choisie couche" + layer);
  group.append("<path fill=\"none\" stroke=\"").append(colour).append("\" stroke-width=\"1.6\" d=\"");
  group.append(pathOf({curve.start, curve.control, base})).append("\"/>\n");
  group.append("<polygon fill=\"")
      .append(colour)
      .append("\" stroke=\"")
      .append(colour)
      .append("\" points=\"");
  group.append(pair(curve.end)).append(" ").append(pair(base + kArrowHalfWidth * normal)).append(" ");
  group.append(pair(base - kArrowHalfWidth * normal)).append("\"/>\n");
  // A white outline under the digits keeps them legible over the lines.
  group.append("<text text-anchor=\"middle\" x=\"").append(number(label.x)).append("\" y=\"");
  group.append(number(label.y + 4))
      .append("\" font-family=\"Helvetica,Arial,sans-serif\" font-size=\"12.00\"");
  group.append(" stroke=\"white\" stroke-width=\"3\" paint-order=\"stroke\"");
  group.append(" fill=\"").append(colour).append("\">").append(layer).append("</text>\n</g>\n");
  return group;
}

// Entries other than 1 are never reported as edges; they are dashed.
std::string faintGroup(std::size_t index, const DrawnEdge& edge, const Curve& curve) {
  std::string group = groupStart(index, edge, "route");
  group.append("<path fill=\"none\" stroke=\"#c7c7c7\" stroke-width=\"0.8\"");
  group.append(edge.value != 1 ? " stroke-dasharray=\"5,2\"" : "").append(" d=\"").append(pathOf(curve));
  group.append("\"/>\n</g>\n");
  return group;
}

}  // namespace

// The faint edges first, so that the arrows are drawn over them. Each arrow
// between the same two points, in either direction, bends further out than
// the one before.
std::string svgEdges(const Drawing& drawing, const std::vector<Box>& boxes,
                     const std::vector<Box>& headings) {
  const auto at = [&boxes](std::int32_t point) -> const Box& {
    return boxes[static_cast<std::size_t>(point)];
  };
  std::string svg;
  std::size_t index = 0;
  for (const DrawnEdge& edge : drawing.faint) {
    svg += faintGroup(++index, edge, curveBetween(at(edge.source), at(edge.destination), 0.04));
  }
  Taken taken;
  for (const DrawnPoint& point : drawing.points) {
    take(taken, around(at(point.point)));
  }
  for (const Box& heading : headings) {
    take(taken, around(heading));
  }
  std::map<std::pair<std::int32_t, std::int32_t>, int> drawnBetween;
  for (const DrawnEdge& edge : drawing.selected) {
    const int before = drawnBetween[std::minmax(edge.source, edge.destination)]++;
    const double bend = 0.1 + 0.08 * static_cast<double>(before);
    const Curve curve = curveBetween(at(edge.source), at(edge.destination), bend);
    const Point label = labelPlace(taken, curve, std::to_string(edge.layer).size());
    svg += selectedGroup(++index, edge, curve, label);
  }
  return svg;
}

}  // namespace chemins::dessiner
