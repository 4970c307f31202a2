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

// Writes what a headless run recorded on the canvas as a PNG of the given
// size; registered by the window library, which paints exactly as the
// window's canvas does. Without it only SVG can be rendered.
class HeadlessPlatform;
using PngWriter = bool (*)(const HeadlessPlatform& ui, int width_px, int height_px,
                           unsigned background, const std::string& path);
void set_png_writer(PngWriter w);

}  // namespace kolvex
