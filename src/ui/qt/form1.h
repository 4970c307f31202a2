// Form1, the main window: the canvas Picture1 over the whole window, the
// view controls floating over its lower-left corner and the bottom panel
// Frame1 (file, run and status controls). Every control carries its
// control name as its object name, its caption as its accessible name, and
// the size of its design in twips (15 to a pixel). Only the tops move on a
// resize (window_layout in the core); this class only builds the widgets
// and reports events.
#pragma once

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>

#include "ui/platform.h"
#include "ui/qt/canvas.h"

namespace kolvex::qt {

// Twips to pixels, rounded to the nearest pixel.
int to_pixels(double twips);

// A slider that also reports the end of a user's change: the release of
// the mouse button, the release of a navigation key, and a pause after the
// wheel has turned it.
class Slider : public QSlider {
 public:
  Slider(Qt::Orientation o, QWidget* parent);
  std::function<void()> on_released;

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;

 private:
  QTimer wheel_pause_;
};

// The bottom panel: a press with any button leaves the mouse mode, and its
// context menu offers the version entry.
class Panel : public QFrame {
 public:
  explicit Panel(QWidget* parent);
  std::function<void()> on_press;
  std::function<void()> on_about;
  std::function<void()> on_save_picture;
  // Adds the window's further entries to the menu before it opens.
  std::function<void(QMenu&)> on_menu;

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
};

class Form1 : public QWidget {
 public:
  Form1();

  QWidget* control(Ctl c) const { return controls_[static_cast<std::size_t>(c)]; }
  Canvas* canvas() const { return canvas_; }
  Panel* frame1() const { return frame1_; }
  Slider* slider(Ctl c) const;
  QPushButton* button(Ctl c) const;
  QCheckBox* check(Ctl c) const;
  QLabel* label(Ctl c) const;

  // Outer size of the window (frame included), pixels.
  QSize outer_size() const;
  // Lays the canvas over the window and reports the new size once: the
  // resize event does this, and so does the platform after it has set the
  // size of a window that is not shown yet (which gets no resize event).
  void size_changed();
  // Pixels at the window's right edge that panels beside the canvas take;
  // the canvas ends where they begin.
  void set_side_width(int px) { side_width_ = px; }

  // The window frame's thickness on each side (zero until the window
  // system has framed the shown window).
  QMargins frame_margins() const;

  std::function<void()> on_resized;
  // Shown, moved or resized: the frame may have become known.
  std::function<void()> on_frame_event;
  std::function<void()> on_close;
  std::function<void()> on_about;
  std::function<void()> on_save_picture;

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  template <class W>
  W* add(Ctl c, W* w);
  void build_view_controls();
  void build_panel();

  std::array<QWidget*, ctl_count> controls_{};
  Canvas* canvas_ = nullptr;
  Panel* frame1_ = nullptr;
  QSize notified_size_;
  int side_width_ = 0;
};

// The faces the program writes in: its own Gothic names first, then a
// Japanese Gothic face that is likely to be installed.
QFont proportional_font(int point_size, bool bold = false);
QFont fixed_pitch_font(int point_size);

}  // namespace kolvex::qt
