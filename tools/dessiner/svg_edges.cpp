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

std::string selectedGroup(std::size_t index, const DrawnEdge& edge, const Curve& curve) {
  const std::string colour = kLayerColours[static_cast<std::size_t>((edge.layer - 1) % 8)];
  const Point direction = unit(curve.end - curve.control);
  const Point normal{-direction.y, direction.x};
  const Point base = curve.end - kArrowLength * direction;
  const Point middle = 0.25 * curve.start + 0.5 * curve.control + 0.25 * curve.end;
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
  group.append("<text text-anchor=\"middle\" x=\"").append(number(middle.x)).append("\" y=\"");
  group.append(number(middle.y - 3))
      .append("\" font-family=\"Helvetica,Arial,sans-serif\" font-size=\"12.00\"");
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
std::string svgEdges(const Drawing& drawing, const std::vector<Box>& boxes) {
  const auto at = [&boxes](std::int32_t point) -> const Box& {
    return boxes[static_cast<std::size_t>(point)];
  };
  std::string svg;
  std::size_t index = 0;
  for (const DrawnEdge& edge : drawing.faint) {
    svg += faintGroup(++index, edge, curveBetween(at(edge.source), at(edge.destination), 0.04));
  }
  std::map<std::pair<std::int32_t, std::int32_t>, int> drawnBetween;
  for (const DrawnEdge& edge : drawing.selected) {
    const int before = drawnBetween[std::minmax(edge.source, edge.destination)]++;
    const double bend = 0.1 + 0.08 * static_cast<double>(before);
    svg += selectedGroup(++index, edge, curveBetween(at(edge.source), at(edge.destination), bend));
  }
  return svg;
}

}  // namespace chemins::dessiner
