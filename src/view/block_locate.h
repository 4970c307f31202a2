// Where a block of the file was drawn: every segment that the block at a
// byte offset drew in a run with the current view, and the call chain of
// its first execution. The list of findings shows a finding's block this
// way, highlighted as a pick highlights it. Like the pick it runs the
// program once more headlessly, so the drawing keeps no record.
#pragma once

#include <cstddef>

#include "view/pick.h"

namespace kolvex {

struct MainState;

// found is false when no file is set; a line that the run never reaches
// comes back found with no segments and no chain.
PickResult locate_block(const MainState& st, std::size_t offset);

}  // namespace kolvex
