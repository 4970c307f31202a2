#include "cli/svg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/number_text.h"

namespace kolvex {

namespace {

// How far a merged line may pass from the points it replaces, twips.
constexpr double merge_tolerance = twips_per_pixel / 10;

std::string rgb(Color c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  return buf;
}

std::string px(double twips) {
  return shortest(std::round(twips / twips_per_pixel * 100) / 100);
}

std::string escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

}  // namespace

bool SvgCanvas::begin(int width_px, int height_px, Color background) {
  std::string s;
  s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  s += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width_px) +
       "\" height=\"" + std::to_string(height_px) + "\" viewBox=\"0 0 " + std::to_string(width_px) +
       " " + std::to_string(height_px) + "\">\n";
  s += "<rect width=\"100%\" height=\"100%\" fill=\"" + rgb(background) + "\"/>\n";
  s += "<g id=\"path\" fill=\"none\" stroke-linecap=\"butt\" shape-rendering=\"crispEdges\">\n";
  begun_ = true;
  path_start_ = out_.size() + s.size();
  return out_.write(s);
}

void SvgCanvas::canvas_clear() {
  HeadlessPlatform::canvas_clear();
  if (!begun_) return;
  open_ = false;
  buf_.clear();
  lines_written_ = 0;
  out_.truncate(path_start_);
}

void SvgCanvas::canvas_line(float x1, float y1, float x2, float y2, Color c) {
  ++lines_drawn;
  if (!begun_ || !std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) ||
      !std::isfinite(y2))
    return;
  const Pen pen{c, style, width};
  if (open_ && pen == pen_ && x1 == end_x_ && y1 == end_y_ && extend(x2, y2)) return;
  flush_line();
  pen_ = pen;
  open_ = true;
  ax_ = x1, ay_ = y1;
  ex_ = x1, ey_ = y1;
  reach_ = 0;
  has_cone_ = false;
  extend(x2, y2);
}

bool SvgCanvas::extend(float x, float y) {
  // The joint line from the first point to (x, y) passes a point at
  // distance d from the first point within the tolerance when its
  // direction lies within asin(tolerance / d) of that point's: the
  // directions left open by every point so far form one interval.
  const double dx = x - ax_, dy = y - ay_;
  const double d = std::sqrt(dx * dx + dy * dy);
  // Going back towards the first point is a turn, not a continuation.
  if (d < reach_ - merge_tolerance) return false;
  if (d > merge_tolerance) {
    const double direction = std::atan2(dy, dx);
    if (!has_cone_) ref_ = direction;
    const double a = std::remainder(direction - ref_, 2 * M_PI);
    if (has_cone_ && (a < lo_ || a > hi_)) return false;
    const double half = std::asin(merge_tolerance / d);
    lo_ = has_cone_ ? std::max(lo_, a - half) : a - half;
    hi_ = has_cone_ ? std::min(hi_, a + half) : a + half;
    has_cone_ = true;
  }
  ex_ = x, ey_ = y;
  end_x_ = x, end_y_ = y;
  reach_ = std::max(reach_, d);
  return true;
}

void SvgCanvas::flush_line() {
  if (!open_) return;
  open_ = false;
  const double x1 = ax_, y1 = ay_, x2 = ex_, y2 = ey_;
  buf_ += "<line x1=\"" + px(x1) + "\" y1=\"" + px(y1) + "\" x2=\"" + px(x2) + "\" y2=\"" + px(y2) +
          "\" stroke=\"" + rgb(pen_.color) + "\"";
  if (pen_.width > 1) buf_ += " stroke-width=\"" + std::to_string(pen_.width) + "\"";
  // wider lines are always solid
  if (pen_.width <= 1 && pen_.style == LineStyle::dot) buf_ += " stroke-dasharray=\"1 2\"";
  if (pen_.width <= 1 && pen_.style == LineStyle::dashdotdot)
    buf_ += " stroke-dasharray=\"4 2 1 2 1 2\"";
  buf_ += "/>\n";
  ++lines_written_;
  if (buf_.size() > (1 << 16)) {
    out_.write(buf_);
    buf_.clear();
  }
}

bool SvgCanvas::finish() {
  flush_line();
  std::string& s = buf_;
  s += "</g>\n<g id=\"axes\" stroke=\"#ff0000\">\n";
  for (Ctl c : {Ctl::Line1, Ctl::Line2, Ctl::Line3}) {
    const auto& k = control(c);
    if (!k.visible) continue;
    s += "<line x1=\"" + px(k.x1) + "\" y1=\"" + px(k.y1) + "\" x2=\"" + px(k.x2) + "\" y2=\"" +
         px(k.y2) + "\"/>\n";
  }
  s += "</g>\n<g font-family=\"IPAGothic, IPAPGothic, sans-serif\" font-size=\"12\">\n";
  for (Ctl c : {Ctl::Text4, Ctl::Text5, Ctl::Text6}) {
    const auto& k = control(c);
    if (!k.visible) continue;
    s += "<text x=\"" + px(k.left) + "\" y=\"" + px(k.top + 180 * 0.8) +
         "\" fill=\"#ff0000\" font-weight=\"bold\">" + escape(k.caption) + "</text>\n";
  }
  for (Ctl c : {Ctl::Text1, Ctl::Text2, Ctl::Text3}) {
    const auto& k = control(c);
    if (!k.visible) continue;
    s += "<text x=\"" + px(k.left) + "\" y=\"" + px(k.top + 200) + "\" fill=\"#00ff00\">" +
         escape(k.caption) + "</text>\n";
  }
  s += "</g>\n</svg>\n";
  const bool ok = out_.write(s);
  s.clear();
  return ok;
}

}  // namespace kolvex
