// The 50 values of the settings file as the program holds them after a
// load, taken from the state and the headless controls, so that two loads
// can be compared and every value checked against the range of the
// control it feeds.
#pragma once

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "common/sjis.h"
#include "fuzz_harness.h"
#include "ui/main_state.h"

namespace kolvex::fuzz {

struct SettingsSnapshot {
  // In the order of the file's keys; window geometry first (7 digits).
  std::vector<double> geometry;  // top, left, width, height
  std::vector<double> numbers;   // every other number
  std::vector<std::string> texts;

  static SettingsSnapshot of(const MainState& st, const HeadlessPlatform& ui) {
    SettingsSnapshot s;
    const Rect g = ui.window_geometry();
    s.geometry = {g.top, g.left, g.width, g.height};
    const Settings& set = st.settings;
    s.numbers = {static_cast<double>(ui.slider_value(Ctl::Slider1)),
                 static_cast<double>(ui.slider_value(Ctl::Slider2)),
                 st.view.offset_x,
                 st.view.offset_y,
                 st.view.scale,
                 static_cast<double>(ui.check_value(Ctl::Check2)),
                 static_cast<double>(ui.check_value(Ctl::Check4)),
                 static_cast<double>(ui.check_value(Ctl::Check1)),
                 static_cast<double>(ui.check_value(Ctl::Check3)),
                 static_cast<double>(ui.check_value(Ctl::Check5))};
    for (Color c : set.colors) s.numbers.push_back(static_cast<double>(c));
    for (double v :
         {set.draw_wait_ms, set.rapid_rate, set.tool_change_time, set.absolute_default,
          set.g50_tool_tip, set.reference_point[0], set.reference_point[1], set.reference_point[2],
          set.lathe_mode, set.time_format, set.radius_programming, set.skip_o8000_calls,
          set.no_stop_at_end, set.fast_feed_threshold})
      s.numbers.push_back(v);
    const SavedView& sv = st.saved_view;
    for (double v : {static_cast<double>(sv.angle1), static_cast<double>(sv.angle2), sv.offset_x,
                     sv.offset_y, sv.scale})
      s.numbers.push_back(v);
    s.texts = {set.editor_path, set.last_folder, set.file_filter, set.transfer_program};
    return s;
  }

  // Every value within the range of what shows it: check boxes 0 or 1,
  // sliders within their ranges, colours 24 bits, the time format one of
  // the three options, numbers finite, texts UTF-8.
  void check_ranges(std::string_view input) const {
    for (double v : geometry) KOLVEX_FUZZ_CHECK(std::isfinite(v), input);
    for (double v : numbers) KOLVEX_FUZZ_CHECK(std::isfinite(v), input);
    auto flag = [](double v) { return v == 0 || v == 1; };
    KOLVEX_FUZZ_CHECK(numbers[0] >= -180 && numbers[0] <= 180, input);
    KOLVEX_FUZZ_CHECK(numbers[1] >= 0 && numbers[1] <= 90, input);
    for (int i = 5; i < 10; ++i)
      KOLVEX_FUZZ_CHECK(flag(numbers[static_cast<std::size_t>(i)]), input);
    for (int i = 10; i < 23; ++i) {
      double c = numbers[static_cast<std::size_t>(i)];
      KOLVEX_FUZZ_CHECK(c >= 0 && c <= 0xFFFFFF, input);
    }
    // absolute_default, g50_tool_tip, lathe_mode, radius, O8000, M30stop
    for (int i : {26, 27, 31, 33, 34, 35})
      KOLVEX_FUZZ_CHECK(flag(numbers[static_cast<std::size_t>(i)]), input);
    // window within reach of the screen, view offsets and scales as
    // zooming and moving can make them
    KOLVEX_FUZZ_CHECK(std::fabs(geometry[0]) <= 1e6 && std::fabs(geometry[1]) <= 1e6, input);
    KOLVEX_FUZZ_CHECK(geometry[2] >= 0 && geometry[2] <= 1e6 && geometry[3] <= 1e6, input);
    for (int i : {2, 3, 39, 40})
      KOLVEX_FUZZ_CHECK(std::fabs(numbers[static_cast<std::size_t>(i)]) <= 1e15, input);
    for (int i : {4, 41}) {
      double v = numbers[static_cast<std::size_t>(i)];
      KOLVEX_FUZZ_CHECK(v > 0 && v <= 1e6, input);
    }
    const double tf = numbers[32];
    KOLVEX_FUZZ_CHECK(tf == 0 || tf == 1 || tf == 2, input);
    KOLVEX_FUZZ_CHECK(numbers[37] >= -180 && numbers[37] <= 180, input);
    KOLVEX_FUZZ_CHECK(numbers[38] >= 0 && numbers[38] <= 90, input);
    for (const std::string& t : texts) {
      KOLVEX_FUZZ_CHECK(valid_utf8(t), t);
      // at most 255 bytes of the file, each of which decodes to at most
      // three bytes of UTF-8
      KOLVEX_FUZZ_CHECK(t.size() <= 255 * 3, t);
    }
  }
};

inline bool sjis_trail(unsigned char b) {
  return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

// A text as the settings file gives it back: encoded in the file's code
// page, without line breaks (a value is one line), at most 255 bytes and
// never half a double-byte character, decoded again.
inline std::string as_file_keeps(const std::string& utf8) {
  std::string bytes;
  for (char c : utf8_to_sjis(utf8))
    if (c != '\r' && c != '\n') bytes.push_back(c);
  std::size_t cut = 0;
  while (cut < bytes.size()) {
    unsigned char b = static_cast<unsigned char>(bytes[cut]);
    std::size_t step = sjis_lead_byte(b) && cut + 1 < bytes.size() &&
                               sjis_trail(static_cast<unsigned char>(bytes[cut + 1]))
                           ? 2
                           : 1;
    if (cut + step > 255) break;
    cut += step;
  }
  return sjis_to_utf8(bytes.substr(0, cut));
}

inline bool same_bits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// a reads back as b when both agree to `digits` significant digits.
inline bool close_to(double a, double b, int digits) {
  if (a == b) return true;
  const double tol = std::pow(10.0, 1 - digits) * std::max(std::fabs(a), std::fabs(b));
  return std::fabs(a - b) <= tol;
}

}  // namespace kolvex::fuzz
