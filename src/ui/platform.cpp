#include "ui/platform.h"

namespace kolvex {

const char* ctl_name(Ctl c) {
  static const char* const names[] = {
      "Form1",     "Picture1",  "Frame1",    "Command1",  "Command2",  "Command3",  "Command4",
      "Command10", "Command11", "Command18", "Command19", "Command5",  "Command6",  "Command7",
      "Command8",  "Command9",  "Command12", "Command13", "Command14", "Command15", "Command16",
      "Command17", "Command20", "Check1",    "Check2",    "Check3",    "Check4",    "Check5",
      "Label1",    "Label2",    "Label3",    "Label4",    "Label5",    "Label6",    "Label7",
      "Label8",    "Label9",    "Label10",   "Label14",   "Slider1",   "Slider2",   "Text1",
      "Text2",     "Text3",     "Text4",     "Text5",     "Text6",     "Line1",     "Line2",
      "Line3",
  };
  static_assert(sizeof(names) / sizeof(names[0]) == ctl_count);
  return names[static_cast<int>(c)];
}

void Platform::canvas_arc(const ScreenArc& arc, Color c) {
  struct ToLines : ArcSink {
    Platform& ui;
    Color colour;
    ToLines(Platform& p, Color k) : ui(p), colour(k) {}
    void polyline(const float* xy, std::size_t points) override {
      for (std::size_t i = 1; i < points; ++i)
        ui.canvas_line(xy[2 * i - 2], xy[2 * i - 1], xy[2 * i], xy[2 * i + 1], colour);
    }
  } sink(*this, c);
  expand_screen_arc(arc, sink);
}

}  // namespace kolvex
