// Stand-in for builds without Qt: the command-line modes only.
#include <iostream>

namespace kolvex {

void install_png_renderer(char**) {}

int run_window(int, char**) {
  std::cerr << "kolvex: this build has no window; use --report or --trace (see --help)\n";
  return 2;
}

}  // namespace kolvex
