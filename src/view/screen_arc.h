// An arc as the screen shows it, in a form that any thread can turn into
// canvas lines: the window's canvas hands it to its drawing thread whole,
// instead of its chords one by one.
#pragma once

#include <cstddef>

namespace kolvex {

struct ScreenArc {
  // The drawing point at angle t is base + u cos t + v sin t.
  double base[3], u[3], v[3];
  // Chord ends at t = from + k step for k = 0, stride, 2 stride, ... below
  // last, then at t_last (the arc's end).
  double from, step, t_last;
  long long last, stride;
  // The view: h = x cos1 - y sin1, w = x sin1 + y cos1, up = w sin2 + z cos2;
  // canvas x = scale h + offset_x, canvas y = offset_y - scale up (twips).
  double cos1, sin1, cos2, sin2, scale, offset_x, offset_y;
  // The start of the first chord (canvas twips), which may lie off the
  // circle.
  double start_x, start_y;
};

// Receives the arc's lines as polylines of canvas points (x, y pairs,
// twips, within the canvas reach).
class ArcSink {
 public:
  virtual ~ArcSink() = default;
  virtual void polyline(const float* xy, std::size_t points) = 0;
};

// The lines of the arc, in order. Pure: safe on any thread.
void expand_screen_arc(const ScreenArc& arc, ArcSink& sink);

// The same one line at a time: line(x1, y1, x2, y2), floats in twips.
template <class Line>
void for_each_arc_line(const ScreenArc& arc, Line&& line) {
  struct ToLines : ArcSink {
    Line& line;
    explicit ToLines(Line& l) : line(l) {}
    void polyline(const float* xy, std::size_t points) override {
      for (std::size_t i = 1; i < points; ++i)
        line(xy[2 * i - 2], xy[2 * i - 1], xy[2 * i], xy[2 * i + 1]);
    }
  } sink(line);
  expand_screen_arc(arc, sink);
}

}  // namespace kolvex
