#include "ui/qt/window.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCursor>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolTip>
#include <cstdlib>

#include "common/files.h"
#include "interpreter/runner.h"
#include "settings/settings_file.h"
#include "ui/file_commands.h"
#include "ui/qt/dialogs/dialogs.h"
#include "ui/run_commands.h"
#include "ui/startup.h"
#include "view/layout.h"
#include "view/mouse.h"
#include "view/view_commands.h"

namespace kolvex::qt {

bool display_available() {
  for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* s = std::getenv(v);
    if (s && *s) return true;
  }
  return false;
}

Window::Window(std::string settings_path)
    : form_(std::make_unique<Form1>()),
      platform_(*form_),
      st_(platform_),
      settings_path_(std::move(settings_path)) {
  platform_.app_title = st_.title_text;
  end_program = [] { QCoreApplication::exit(0); };
  wire();
}

Window::~Window() {
  cancel_pick();
  destroy_about_dialog();
  destroy_settings_dialog();
  // The form and the dialogs it owns go while the state they show exists.
  form_.reset();
}

void Window::wire() {
  Form1& f = *form_;
  MainState& st = st_;
  auto on_click = [&f](Ctl c, std::function<void()> handler) {
    QObject::connect(f.button(c), &QPushButton::clicked, &f, [handler] { handler(); });
  };
  // The bottom panel.
  on_click(Ctl::Command1, [&st] { command1_click(st); });
  on_click(Ctl::Command2, [this] { exit_clicked(); });
  on_click(Ctl::Command3, [&st, &f] { show_settings_dialog(st, &f); });
  on_click(Ctl::Command4, [this, &st] {
    cancel_pick();
    command4_click(st);
  });
  on_click(Ctl::Command10, [&st] { command10_click(st); });
  on_click(Ctl::Command11, [&st] { command11_click(st); });
  on_click(Ctl::Command18, [&st] { command18_click(st); });
  on_click(Ctl::Command19, [&st] { command19_click(st); });
  // The view strip.
  on_click(Ctl::Command5, [&st] { command5_click(st); });
  on_click(Ctl::Command6, [&st] { command6_click(st); });
  on_click(Ctl::Command7, [&st] { command7_click(st); });
  on_click(Ctl::Command8, [&st] { command8_click(st); });
  on_click(Ctl::Command9, [&st] { command9_click(st); });
  on_click(Ctl::Command12, [&st] { command12_click(st); });
  on_click(Ctl::Command13, [&st] { command13_click(st); });
  on_click(Ctl::Command14, [&st] { command14_click(st); });
  on_click(Ctl::Command15, [&st] { command15_click(st); });
  on_click(Ctl::Command16, [&st] { command16_click(st); });
  on_click(Ctl::Command17, [&st] { command17_click(st); });
  on_click(Ctl::Command20, [&st] { command20_click(st); });
  static_cast<ClickLabel*>(f.control(Ctl::Text1))->on_click = [&st] { text1_click(st); };
  f.slider(Ctl::Slider1)->on_released = [&st] { slider_released(st); };
  f.slider(Ctl::Slider2)->on_released = [&st] { slider_released(st); };

  Canvas* canvas = f.canvas();
  canvas->on_mouse_down = [this, &st](MouseButton b, float x, float y) {
    cancel_pick();
    // With no mouse mode a click shows which block drew what it hits.
    pick_pending_ = b == MouseButton::left && st.mouse.mouse_mode == 0 && !st.run.running;
    picture1_mouse_down(st, b, x, y);
  };
  canvas->on_mouse_move = [&st](float x, float y) { picture1_mouse_move(st, x, y); };
  canvas->on_mouse_up = [this, &st](float x, float y) {
    const bool click = pick_pending_ && x == st.mouse.drag_start_x && y == st.mouse.drag_start_y;
    pick_pending_ = false;
    picture1_mouse_up(st, x, y);
    if (click) pick_at(x, y);
  };
  f.on_save_picture = [this] { save_picture(); };
  // The drop is taken from the event loop, not from inside the drop
  // event, so the program the file came from is not kept waiting for the
  // end of the drawing.
  canvas->on_drop = [&st, &f](const std::vector<std::string>& paths) {
    QTimer::singleShot(0, &f, [&st, paths] { picture1_drop(st, paths); });
  };
  f.frame1()->on_press = [&st] { frame1_mouse_down(st); };
  f.on_about = [&st, &f] { show_about_dialog(st, &f); };
  f.on_close = [this] { shutdown(); };
}

void Window::start(const std::string& file) {
  start(file, 0, 0);
}

void Window::start(const std::string& file, int width_px, int height_px) {
  MainState& st = st_;
  Form1* f = form_.get();
  st.create_settings_dialog = [&st, f] { ensure_settings_dialog(st, f); };
  startup_before_show(st, settings_path_);
  if (settings_override) settings_override(st.settings);
  if (width_px > 0 && height_px > 0) {
    Rect g = platform_.window_geometry();
    g.width = width_px * twips_per_pixel;
    g.height = height_px * twips_per_pixel;
    platform_.set_window_geometry(g);
  }
  form_->show();
  // The resize that showing brings, with canvas_left now 2000; run here as
  // well because a window of unchanged size gets no resize event.
  window_layout(st);
  startup_after_show(st, file);
}

void Window::pick_at(float x, float y) {
  cancel_pick();
  Canvas* canvas = form_->canvas();
  canvas->set_highlight({});
  QToolTip::hideText();
  // The inputs are copied here, on the window's thread; the replay then
  // touches nothing of the window.
  auto job = std::make_shared<PickJob>(st_);
  const unsigned number = ++pick_number_;
  const ViewState view = st_.view;
  const std::string file = st_.run.current_file;
  pick_job_ = job;
  pick_running_ = true;
  QObject* context = form_.get();
  pick_thread_ = std::thread([this, job, number, view, file, context, x, y] {
    // A few pixels around the pointer.
    PickResult r = job->run(x, y, 4 * twips_per_pixel);
    QMetaObject::invokeMethod(
        context, [this, r = std::move(r), number, view, file] { show_pick(r, number, view, file); },
        Qt::QueuedConnection);
  });
}

void Window::show_pick(const PickResult& r, unsigned number, const ViewState& view,
                       const std::string& file) {
  if (number != pick_number_) return;  // a later pick or a stop came first
  pick_running_ = false;
  if (pick_thread_.joinable()) pick_thread_.join();
  pick_job_.reset();
  const ViewState& now = st_.view;
  const bool same_drawing = !st_.run.running && file == st_.run.current_file &&
                            now.scale == view.scale && now.offset_x == view.offset_x &&
                            now.offset_y == view.offset_y && now.a1 == view.a1 && now.a2 == view.a2;
  if (!r.found || !same_drawing) return;
  Canvas* canvas = form_->canvas();
  canvas->set_highlight(r.segments);
  last_pick_text = r.text;
  QToolTip::showText(QCursor::pos(), QString::fromStdString(r.text), canvas);
}

void Window::cancel_pick() {
  ++pick_number_;
  pick_running_ = false;
  if (pick_job_) pick_job_->cancel();
  if (pick_thread_.joinable()) pick_thread_.join();
  pick_job_.reset();
}

void Window::save_picture() {
  QString path = QFileDialog::getSaveFileName(form_.get(), QStringLiteral("画像を保存"),
                                              QString::fromStdString(st_.settings.last_folder),
                                              QStringLiteral("PNG (*.png)"));
  if (path.isEmpty()) return;
  if (!path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)) path += QStringLiteral(".png");
  std::string why;
  const std::string file = QFile::encodeName(path).toStdString();
  if (!save_picture_to(file, &why))
    platform_.message_box("画像を保存できません: " + path.toStdString() + " (" + why + ")");
}

bool Window::save_picture_to(const std::string& path, std::string* error) {
  // Encoded in memory, then written beside the old picture and renamed
  // over it: a full disk leaves the old picture as it was.
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!form_->canvas()->picture(false).save(&buffer, "PNG")) {
    if (error) *error = "cannot encode the picture";
    return false;
  }
  return replace_file(path, std::string_view(png.constData(), static_cast<std::size_t>(png.size())),
                      error);
}

void Window::exit_clicked() {
  if (shut_down_) return;
  // A failed write is not reported: the program ends all the same.
  save_settings(st_, settings_path_);
  shutdown();
}

void Window::shutdown() {
  if (shut_down_) return;
  shut_down_ = true;
  cancel_pick();
  st_.run.stop_requested = true;
  st_.run.restart_requested = false;
  st_.run.paused = false;
  platform_.canvas_set_persistent(false);
  platform_.stop_events();
  destroy_settings_dialog();
  destroy_about_dialog();
  form_->hide();
  if (end_program) end_program();
}

}  // namespace kolvex::qt
