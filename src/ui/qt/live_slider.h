// The window's side of the path following a moving slider
// (view/live_rotation.h): every change of either slider asks for a
// drawing, and a timer gives it at most one start per display frame, so a
// drag draws the latest angle and the events between the frames (the next
// moves, the release) are never kept waiting longer than a frame.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include "view/live_rotation.h"

namespace kolvex::qt {

class Form1;

class LiveSlider : public QObject {
 public:
  LiveSlider(Form1& form, MainState& st);

  LiveRotation& live() { return live_; }
  // A frame's drawing is asked for or in progress.
  bool busy() const { return timer_.isActive(); }

 private:
  void moved();
  void frame();

  MainState& st_;
  LiveRotation live_;
  QTimer timer_;
  QElapsedTimer since_frame_;
};

}  // namespace kolvex::qt
