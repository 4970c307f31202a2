#include "view/screen_arc.h"

#include <cmath>

#include "view/plotting.h"

namespace kolvex {

namespace {

// Points joined into polylines of at most `capacity` points; a segment
// that leaves the canvas reach is clipped and handed over on its own.
class Chain {
 public:
  Chain(ArcSink& sink, double x, double y) : sink_(sink), x_(x), y_(y) {}
  ~Chain() { flush(); }

  void to(double x, double y) {
    if (!(within_canvas_reach(x) && within_canvas_reach(y) && within_canvas_reach(x_) &&
          within_canvas_reach(y_))) {
      flush();
      double x1 = x_, y1 = y_, x2 = x, y2 = y;
      if (clip_to_canvas_reach(x1, y1, x2, y2)) {
        const float seg[4] = {static_cast<float>(x1), static_cast<float>(y1),
                              static_cast<float>(x2), static_cast<float>(y2)};
        sink_.polyline(seg, 2);
      }
    } else {
      if (points_ == 0) add(x_, y_);
      add(x, y);
      if (points_ == capacity) {
        flush();
        add(x, y);  // the next polyline starts where this one ends
      }
    }
    x_ = x;
    y_ = y;
  }

 private:
  void add(double x, double y) {
    xy_[2 * points_] = static_cast<float>(x);
    xy_[2 * points_ + 1] = static_cast<float>(y);
    ++points_;
  }
  void flush() {
    if (points_ >= 2) sink_.polyline(xy_, points_);
    points_ = 0;
  }

  static constexpr std::size_t capacity = 256;
  ArcSink& sink_;
  double x_, y_;
  float xy_[2 * capacity];
  std::size_t points_ = 0;
};

}  // namespace

void expand_screen_arc(const ScreenArc& a, ArcSink& sink) {
  auto canvas_point = [&a](double c, double s, double& x, double& y) {
    const double px = a.base[0] + a.u[0] * c + a.v[0] * s;
    const double py = a.base[1] + a.u[1] * c + a.v[1] * s;
    const double pz = a.base[2] + a.u[2] * c + a.v[2] * s;
    const double h = px * a.cos1 - py * a.sin1;
    const double w = px * a.sin1 + py * a.cos1;
    const double up = w * a.sin2 + pz * a.cos2;
    x = a.scale * h + a.offset_x;
    y = a.offset_y - a.scale * up;
  };
  // Chord ends by turning the previous one through stride steps: within
  // some 1e-13 of the radius of the exact points.
  const double cs = std::cos(static_cast<double>(a.stride) * a.step);
  const double sn = std::sin(static_cast<double>(a.stride) * a.step);
  double c = std::cos(a.from), s = std::sin(a.from);
  Chain chain(sink, a.start_x, a.start_y);
  double x, y;
  for (long long k = 0; k < a.last; k += a.stride) {
    canvas_point(c, s, x, y);
    chain.to(x, y);
    const double next_c = c * cs - s * sn;
    s = s * cs + c * sn;
    c = next_c;
  }
  canvas_point(std::cos(a.t_last), std::sin(a.t_last), x, y);
  chain.to(x, y);
}

}  // namespace kolvex
