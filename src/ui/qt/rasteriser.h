// The canvas's rasteriser: lines set straight into a buffer of 32-bit
// pixels, as the painter would draw them, only faster. Pure functions of
// their arguments and the pixels they are given: no toolkit, no state, so
// they can be tested on a plain array. A redraw of a long program hands the
// canvas millions of lines, which the painter's general path draws several
// times slower.
//
// Coordinates are pixels (the canvas converts from twips); a pixel (i, j)
// covers [i, i + 1) x [j, j + 1), its centre at (i + 0.5, j + 0.5).
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include "common/clip.h"
#include "ui/platform.h"

namespace kolvex::qt {

// A view of the pixels: row j starts at pixels + j * stride. Only the rows
// from first_row up to (not including) end_row are written, so that
// threads can share one image, each drawing the same lines into rows of
// its own: which pixels a line sets does not depend on the rows allowed,
// a line drawn in two parts sets exactly the pixels of the whole line.
struct PixelBuffer {
  std::uint32_t* pixels = nullptr;
  std::ptrdiff_t stride = 0;  // pixels per row, at least width
  int width = 0, height = 0;
  int first_row = 0, end_row = std::numeric_limits<int>::max();
};

// Lines are clipped by the one clipper of the core (common/clip.h).

// How far beyond the buffer lines are clipped: the ends of clipped lines,
// and any pen width, stay off the visible pixels.
constexpr double clip_margin = 8;

// A line one pixel wide: one pixel in every column (for a line steeper than
// 45 degrees, every row) whose centre the line passes, in the row where the
// line is at that centre; the pixel of the end point is left to the line
// that goes on from there, as the painter's flat-capped lines do. Dots and
// dash-dot-dot follow the painter's patterns (1 on, 2 off; 4 on, 2 off,
// 1 on, 2 off, 1 on, 2 off), counted in pixels from the start of the line.
// The ends lie within the buffer and its clip_margin.
void raster_line(const PixelBuffer& b, double x1, double y1, double x2, double y2,
                 std::uint32_t rgb, LineStyle style);

// A line of the given width with round ends (always solid): every pixel
// whose centre lies within half the width of the segment. A centre exactly
// on the edge counts on the top and left sides only, as the painter's fill
// does.
void raster_wide_line(const PixelBuffer& b, double x1, double y1, double x2, double y2,
                      std::uint32_t rgb, int width);

// Either of the two for a pen of this width.
inline void raster(const PixelBuffer& b, double x1, double y1, double x2, double y2,
                   std::uint32_t rgb, LineStyle style, int width) {
  if (width <= 1)
    raster_line(b, x1, y1, x2, y2, rgb, style);
  else
    raster_wide_line(b, x1, y1, x2, y2, rgb, width);
}

}  // namespace kolvex::qt
