// The window's pointer gestures beyond the mouse modes: the wheel zooms
// about the point under the pointer, the middle button moves the view.
// Both change the view state only; the window redraws once the gesture
// pauses.
#pragma once

namespace kolvex {

struct ViewState;

// Scales the view by factor (2 per notch in, 1/2 out: the factor of the
// zoom buttons) so that canvas point (x, y), twips, stays where it is.
// False, and the view unchanged, when the scale would leave the range any
// zoom reaches or the arithmetic the finite numbers.
bool zoom_about(ViewState& v, double x, double y, double factor);
// The factor of n wheel notches (positive: towards the screen, zoom in).
double wheel_factor(double notches);
// Moves the drawing by (dx, dy) canvas twips.
void move_view_by(ViewState& v, double dx, double dy);

}  // namespace kolvex
