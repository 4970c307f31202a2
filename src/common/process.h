// Starting another program (the editor, the transfer program) detached
// from ours, with its arguments passed as the bytes they are: a file name
// that is not UTF-8 reaches the program unchanged, and no shell interprets
// anything in it.
#pragma once

#include <string>
#include <vector>

namespace kolvex {

// Starts program (looked up on PATH when it has no slash) with args; it
// runs on when we end and is never our zombie. False when it could not be
// started (no such program, not executable).
bool start_detached(const std::string& program, const std::vector<std::string>& args);

}  // namespace kolvex
