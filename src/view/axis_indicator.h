// The axis indicator: three short red lines at the view origin showing
// where X, Y and Z run (X and Z on a lathe, which also fixes the view).
#pragma once

namespace kolvex {

struct MainState;

constexpr double axis_length = 700;  // twips, independent of the zoom

void centerline(MainState& st);

}  // namespace kolvex
