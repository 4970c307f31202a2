// The drawing as an SVG document, written as the run draws: the path's
// lines go to the file as they come (memory does not grow with the
// program), then the axis indicator and the displays that lie on the
// canvas.
#pragma once

#include <string>

#include "common/files.h"
#include "ui/headless/headless_platform.h"

namespace kolvex {

// A headless platform whose canvas is an SVG file. It tells the drawing
// that lines only become pixels, so arcs take the chords a window takes;
// a line that continues the one before it in the same pen and stays
// within a tenth of a pixel of their joint straight line is merged into
// it. A clear of the canvas (a second run, as --fit makes) starts the path
// again.
class SvgCanvas : public HeadlessPlatform {
 public:
  explicit SvgCanvas(FileReplacement& out) : out_(out) {}
  // Writes the head of the document; sizes in pixels (the canvas's twips
  // are divided by 15).
  bool begin(int width_px, int height_px, Color background);
  // The rest of the document: the last line, the axes and the displays.
  // False when a write failed.
  bool finish();
  long long lines_written() const { return lines_written_; }

  void canvas_clear() override;
  void canvas_line(float x1, float y1, float x2, float y2, Color c) override;
  void canvas_rect(float, float, float, float, Color) override {}
  CanvasUse canvas_use() const override { return CanvasUse::pixels; }

 private:
  void flush_line();
  // Takes (x, y) as the new end of the open line when the line still
  // passes every point it replaces; false when it would not.
  bool extend(float x, float y);
  FileReplacement& out_;
  bool begun_ = false;
  std::size_t path_start_ = 0;  // bytes of the document before the first line
  std::string buf_;
  long long lines_written_ = 0;
  // The line being extended, canvas twips: its first and last point, and
  // the directions from the first point (radians, relative to ref_) that
  // pass every point it replaces within the tolerance.
  struct Pen {
    Color color;
    LineStyle style;
    int width;
    bool operator==(const Pen&) const = default;
  };
  Pen pen_{};
  bool open_ = false;
  double ax_ = 0, ay_ = 0, ex_ = 0, ey_ = 0;
  float end_x_ = 0, end_y_ = 0;  // the last point as drawn, to tell a continuation
  double reach_ = 0;             // distance of the last point from the first
  bool has_cone_ = false;
  double ref_ = 0, lo_ = 0, hi_ = 0;
};

}  // namespace kolvex
