#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.h"

namespace kolvex {
// The window front end; the Qt window library or the stand-in without Qt.
int run_window(int argc, char** argv);
}  // namespace kolvex

int main(int argc, char** argv) {
  kolvex::install_png_renderer(argv);
  std::vector<std::string> args(argv + 1, argv + argc);
  if (auto status = kolvex::run_cli(args, std::cout, std::cerr)) return *status;
  return kolvex::run_window(argc, argv);
}
