// The view commands: the button strip at the canvas's left edge, the two
// rotation sliders and the scale display Text1. Each changes the view state
// (angles, offset, scale), keeps the axis indicator and the drawn extents
// consistent with it and ends with full_redraw, except the three mouse-mode
// buttons, which only choose what a drag on the canvas does.
//
// W, H below are canvas_width and canvas_height, L is canvas_left (2000
// twips, the strip of view controls); the drawing-area centre is
// (W/2 + L, H/2).
#pragma once

#include <optional>
#include <string>

namespace kolvex {

struct MainState;
struct ViewState;
struct Extents;

// Mouse modes: Command5 zoom (crosshair), Command7 move and Command13
// rotate (four-way arrow).
void command5_click(MainState& st);
void command7_click(MainState& st);
void command13_click(MainState& st);

// Zoom out: halves the scale; the origin moves halfway towards W/2 and then
// L to the right, so repeated zoom-outs drift towards W/2 + 2L.
void command6_click(MainState& st);
// Centre: clears the canvas and puts the origin at the drawing-area centre.
void command12_click(MainState& st);

// The presets: plan (0, 0), front (0, 90), side (90, 90), oblique (-45, 60)
// as slider values.
void view_preset(MainState& st, int slider1, int slider2);
void command14_click(MainState& st);
void command15_click(MainState& st);
void command16_click(MainState& st);
void command17_click(MainState& st);

// Fit: the scale and offset that put the centre of the drawn extents on
// the drawing-area centre with the relatively larger side filling 95 % of
// the canvas. Nothing when nothing has been drawn since the extents were
// reset; a single point keeps the scale and is only centred; a drawing of
// zero width is fitted by its height.
struct FitResult {
  double scale, offset_x, offset_y;
};
std::optional<FitResult> fit_view(const ViewState& view, const Extents& e);
void command20_click(MainState& st);

// Click on Text1: asks for a ViewScale (20 x view_scale). An empty answer,
// Cancel, or a text that does not read as a positive number changes
// nothing. The origin stays; the axis indicator is not touched.
void text1_click(MainState& st);
// The scale a typed ViewScale text gives, or nothing.
std::optional<double> typed_view_scale(const std::string& text);

// Store (Command9) and restore (Command8) the one saved view.
void command9_click(MainState& st);
void command8_click(MainState& st);

// The mouse button released on either slider: the path follows the angles.
void slider_released(MainState& st);

}  // namespace kolvex
