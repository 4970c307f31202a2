// Clipping a line segment to an axis-parallel rectangle (Liang-Barsky),
// for the view's canvas reach and the window's image alike.
#pragma once

namespace kolvex {

// Clips the segment (x1, y1)-(x2, y2) to [xmin, xmax] x [ymin, ymax] in
// place. False when nothing of it lies inside, or a coordinate or the
// difference of the ends is not finite. The cut points are measured from
// the end nearer the origin, so a line from the screen towards 1E300 keeps
// its direction; an end moved onto a side takes that side's coordinate
// exactly, so a line from -1E30 to 1E30 along a row stays on its row.
bool clip_segment(double& x1, double& y1, double& x2, double& y2, double xmin, double ymin,
                  double xmax, double ymax);

}  // namespace kolvex
