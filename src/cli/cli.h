// The headless front end: --trace and --report run a file without any
// window system and print what was computed.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "settings/settings_record.h"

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

// kolvex --render: the drawing as a picture of the given size (pixels; 0
// keeps the window size of the settings), optionally fitted.
struct RenderRequest {
  std::string ini, file, out;
  // --dialect classic|standard: overrides the settings file's reading.
  std::optional<Dialect> dialect;
  int width = 0, height = 0;
  bool fit = false;
};
// PNG needs the window's own canvas, so the window library registers the
// renderer; without it only SVG can be written. Returns the exit status.
using PngRenderer = int (*)(const RenderRequest& request, std::ostream& err);
void set_png_renderer(PngRenderer r);
// Defined by the window library (a no-op in builds without it): registers
// its PNG renderer.
void install_png_renderer();

}  // namespace kolvex
