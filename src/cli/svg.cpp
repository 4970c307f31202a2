#include "cli/svg.h"

#include <cmath>
#include <cstdio>

#include "common/number_text.h"

namespace kolvex {

namespace {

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

bool finite(const HeadlessPlatform::CanvasLine& l) {
  return std::isfinite(l.x1) && std::isfinite(l.y1) && std::isfinite(l.x2) && std::isfinite(l.y2);
}

}  // namespace

std::string svg_document(const HeadlessPlatform& ui, int width_px, int height_px,
                         Color background) {
  std::string s;
  s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  s += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width_px) +
       "\" height=\"" + std::to_string(height_px) + "\" viewBox=\"0 0 " + std::to_string(width_px) +
       " " + std::to_string(height_px) + "\">\n";
  s += "<rect width=\"100%\" height=\"100%\" fill=\"" + rgb(background) + "\"/>\n";
  s += "<g id=\"path\" fill=\"none\" stroke-linecap=\"butt\" shape-rendering=\"crispEdges\">\n";
  for (const auto& l : ui.canvas) {
    if (l.rect || !finite(l)) continue;
    s += "<line x1=\"" + px(l.x1) + "\" y1=\"" + px(l.y1) + "\" x2=\"" + px(l.x2) + "\" y2=\"" +
         px(l.y2) + "\" stroke=\"" + rgb(l.color) + "\"";
    if (l.width > 1) s += " stroke-width=\"" + std::to_string(l.width) + "\"";
    // wider lines are always solid
    if (l.width <= 1 && l.style == LineStyle::dot) s += " stroke-dasharray=\"1 2\"";
    if (l.width <= 1 && l.style == LineStyle::dashdotdot) s += " stroke-dasharray=\"4 2 1 2 1 2\"";
    s += "/>\n";
  }
  s += "</g>\n<g id=\"axes\" stroke=\"#ff0000\">\n";
  for (Ctl c : {Ctl::Line1, Ctl::Line2, Ctl::Line3}) {
    const auto& k = ui.control(c);
    if (!k.visible) continue;
    s += "<line x1=\"" + px(k.x1) + "\" y1=\"" + px(k.y1) + "\" x2=\"" + px(k.x2) + "\" y2=\"" +
         px(k.y2) + "\"/>\n";
  }
  s += "</g>\n<g font-family=\"IPAGothic, IPAPGothic, sans-serif\" font-size=\"12\">\n";
  for (Ctl c : {Ctl::Text4, Ctl::Text5, Ctl::Text6}) {
    const auto& k = ui.control(c);
    if (!k.visible) continue;
    s += "<text x=\"" + px(k.left) + "\" y=\"" + px(k.top + 180 * 0.8) +
         "\" fill=\"#ff0000\" font-weight=\"bold\">" + escape(k.caption) + "</text>\n";
  }
  for (Ctl c : {Ctl::Text1, Ctl::Text2, Ctl::Text3}) {
    const auto& k = ui.control(c);
    if (!k.visible) continue;
    s += "<text x=\"" + px(k.left) + "\" y=\"" + px(k.top + 200) + "\" fill=\"#00ff00\">" +
         escape(k.caption) + "</text>\n";
  }
  s += "</g>\n</svg>\n";
  return s;
}

}  // namespace kolvex
