// The few types and constants that every layer speaks: a point, a colour,
// a line style, the program's value of pi and the size of a screen pixel.
#pragma once

#include <array>
#include <cstdint>

namespace kolvex {

// A point in program units of 0.001 mm, elements 0..2 holding X, Y, Z on a
// machining centre; on a lathe element 0 is the negated radius (X50. as a
// diameter is -25000) and element 1 is Z. Projected points use the same
// type for h, v and depth.
using Triple = std::array<double, 3>;

constexpr double PI = 3.14159265358979;  // the program's own 15-digit value
constexpr double DEG = PI / 180;

// 24-bit colour stored as 0x00BBGGRR.
using Color = std::uint32_t;

enum class LineStyle : std::uint8_t { solid, dot, dashdotdot };

// Canvas coordinates are twips (1/1440 inch); at 96 dpi a logical pixel
// is 15 of them.
constexpr double twips_per_pixel = 15;

}  // namespace kolvex
