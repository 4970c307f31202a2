// The headless front end: --trace and --report run a file without any
// window system and print what was computed.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace kolvex {

// Runs a command-line mode when args ask for one and returns its exit
// status; nothing when the window should start instead. out and err
// receive the output.
std::optional<int> run_cli(const std::vector<std::string>& args, std::ostream& out,
                           std::ostream& err);

// Options the window understands too: --ini PATH, then the file.
struct WindowArgs {
  std::string ini_path;
  std::vector<std::string> files;
};
WindowArgs parse_window_args(const std::vector<std::string>& args);

std::string version_text();

}  // namespace kolvex
