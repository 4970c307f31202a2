// The drawing as an SVG document: what a headless run put on the canvas,
// with the axis indicator and the displays that lie on it.
#pragma once

#include <string>

#include "ui/headless/headless_platform.h"

namespace kolvex {

// ui must have recorded the canvas (record_canvas). Sizes in pixels; the
// canvas's twips are divided by 15.
std::string svg_document(const HeadlessPlatform& ui, int width_px, int height_px, Color background);

}  // namespace kolvex
