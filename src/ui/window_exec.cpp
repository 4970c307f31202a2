// The command-line program's way to the window: the window and the PNG
// pictures, which need the toolkit, live in a program of their own,
// kolvex-window, so that `kolvex --report`, `--check` and `--trace` start
// without loading the toolkit's libraries (their relocations alone cost
// some ten milliseconds of every run). The window program is found beside
// this one (a build tree) or where it is installed, relative to this
// program's own path, never through PATH or the environment.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

#include "cli/cli.h"

#ifndef KOLVEX_WINDOW_RELPATH
#define KOLVEX_WINDOW_RELPATH "."
#endif

namespace kolvex {

namespace {

char** command_line = nullptr;

std::string window_program() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  const std::filesystem::path dir = self.parent_path();
  for (const std::filesystem::path& p :
       {dir / "kolvex-window", dir / KOLVEX_WINDOW_RELPATH / "kolvex-window"})
    if (::access(p.c_str(), X_OK) == 0) return p.string();
  return {};
}

// Replaces this process with the window program on the same command line;
// returns only when that cannot be done.
int run_window_program(std::ostream& err) {
  const std::string program = window_program();
  if (program.empty()) {
    err << "kolvex: the window program kolvex-window is not installed beside kolvex\n";
    return 1;
  }
  std::cout.flush();
  ::execv(program.c_str(), command_line);
  err << "kolvex: cannot start " << program << ": " << std::strerror(errno) << "\n";
  return 1;
}

int render_png_in_window_program(const RenderRequest&, std::ostream& err) {
  return run_window_program(err);
}

}  // namespace

void install_png_renderer(char** argv) {
  command_line = argv;
  set_png_renderer(render_png_in_window_program);
}

int run_window(int, char** argv) {
  command_line = argv;
  return run_window_program(std::cerr);
}

}  // namespace kolvex
