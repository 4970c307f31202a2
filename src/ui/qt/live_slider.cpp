#include "ui/qt/live_slider.h"

#include <QSlider>

#include "ui/main_state.h"
#include "ui/qt/form1.h"

namespace kolvex::qt {

namespace {
constexpr int frame_ms = 16;
}

LiveSlider::LiveSlider(Form1& form, MainState& st) : QObject(&form), st_(st), live_(st) {
  Canvas* canvas = form.canvas();
  live_.drawn = [canvas] { canvas->show_drawn(); };
  timer_.setSingleShot(true);
  QObject::connect(&timer_, &QTimer::timeout, this, [this] { frame(); });
  // After the platform's own connection: the slider handling has set the
  // angle and the offset by the time this runs.
  for (Ctl c : {Ctl::Slider1, Ctl::Slider2})
    QObject::connect(form.slider(c), &QSlider::valueChanged, this, [this] { moved(); });
}

void LiveSlider::moved() {
  live_.moved();
  if (!st_.settings.live_slider || timer_.isActive()) return;
  // The first move of a drag draws at once; later ones a frame after the
  // last drawing began.
  const qint64 since = since_frame_.isValid() ? since_frame_.elapsed() : frame_ms;
  timer_.start(static_cast<int>(since >= frame_ms ? 0 : frame_ms - since));
}

void LiveSlider::frame() {
  // A run lets the event loop in at its blocks; the drawing waits for the
  // next move after it (the run has drawn the view it found).
  if (st_.run.running) return;
  since_frame_.restart();
  // A drawing left unfinished goes on once the events queued meanwhile
  // have run (a newer angle among them supersedes it).
  if (live_.frame()) timer_.start(0);
}

}  // namespace kolvex::qt
