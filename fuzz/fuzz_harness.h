// Shared pieces of the fuzz targets: a headless platform that plays the
// user who gets bored (it presses stop after a budget of blocks), scratch
// files for the inputs that must live on disk, and the checks every target
// makes on what the program shows.
#pragma once

#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "ui/headless/headless_platform.h"

namespace kolvex::fuzz {

// Aborts with a message, so that libFuzzer keeps the input as a crash.
[[noreturn]] inline void fail(const char* what, std::string_view detail = {}) {
  std::fprintf(stderr, "fuzz check failed: %s", what);
  if (!detail.empty()) {
    std::fprintf(stderr, " [");
    for (unsigned char c : detail.substr(0, 200))
      std::fprintf(stderr, c >= 0x20 && c < 0x7f ? "%c" : "\\x%02x", c);
    std::fprintf(stderr, "]");
  }
  std::fprintf(stderr, "\n");
  std::abort();
}

#define KOLVEX_FUZZ_CHECK(cond, detail)                 \
  do {                                                  \
    if (!(cond)) ::kolvex::fuzz::fail(#cond, (detail)); \
  } while (0)

// Well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
inline bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t len;
    std::uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
      unsigned char t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (t & 0x3F);
    }
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}

inline std::size_t utf8_length(std::string_view s) {
  std::size_t n = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

// A file of this process's own in a scratch directory (tmpfs when there is
// one), rewritten for every input.
class ScratchFile {
 public:
  explicit ScratchFile(const char* name) {
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    path_ = std::string(base) + "/kolvex-fuzz-" + std::to_string(getpid()) + "-" + name;
  }
  ~ScratchFile() { std::remove(path_.c_str()); }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  const std::string& path() const { return path_; }
  void write(std::string_view bytes) const {
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    if (!f) fail("cannot write scratch file", path_);
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
      fail("short write to scratch file", path_);
    std::fclose(f);
  }
  void remove() const { std::remove(path_.c_str()); }

 private:
  std::string path_;
};

// The headless platform with a patient but finite user: every pump of the
// event loop and every wait counts against a budget, and when it is spent
// the user presses stop. A wait for the user (single step, tool stop, M98
// stop) is answered by a step, as a user clicking through would do.
class BudgetPlatform : public HeadlessPlatform {
 public:
  long long budget = 4000;   // pumps and waits before stop is pressed
  long long after_stop = 0;  // pumps and waits since then
  long long pumps = 0;
  bool* stop_flag = nullptr;    // MainState::run.stop_requested
  bool* paused_flag = nullptr;  // MainState::run.paused
  // Called at every pump before the budget test: the user's own actions.
  std::function<void(long long)> on_pump;

  void pump_events() override {
    tick();
    if (on_pump) on_pump(pumps);
    HeadlessPlatform::pump_events();
  }
  // The toolkit is only ever handed coordinates it can draw.
  void canvas_line(float x1, float y1, float x2, float y2, Color c) override {
    for (float v : {x1, y1, x2, y2})
      if (!(std::fabs(v) <= 1e9f)) {
        std::fprintf(stderr, "canvas line %g %g %g %g\n", x1, y1, x2, y2);
        fail("canvas line with a coordinate no toolkit can draw");
      }
    HeadlessPlatform::canvas_line(x1, y1, x2, y2, c);
  }
  void set_line_points(Ctl c, float x1, float y1, float x2, float y2) override {
    for (float v : {x1, y1, x2, y2})
      if (!std::isfinite(v)) fail("axis indicator line with a coordinate that is not a number");
    HeadlessPlatform::set_line_points(c, x1, y1, x2, y2);
  }
  void set_position(Ctl c, float left, float top) override {
    if (!std::isfinite(left) || !std::isfinite(top)) fail("control placed at no position");
    HeadlessPlatform::set_position(c, left, top);
  }
  void wait_events() override {
    tick();
    if (!events.empty()) {
      HeadlessPlatform::wait_events();
      return;
    }
    // The user clicks single step: the wait ends.
    if (paused_flag) *paused_flag = false;
  }

 private:
  void tick() {
    ++pumps;
    if (pumps < budget) return;
    if (stop_flag) *stop_flag = true;
    // A stop must end the run within a few blocks: each level of the run
    // tests it before its next block. Anything that keeps pumping long
    // after the stop ignores the stop button.
    if (++after_stop > 1000) fail("run goes on long after stop was pressed");
  }
};

}  // namespace kolvex::fuzz
