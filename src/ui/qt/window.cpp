#include "ui/qt/window.h"

#include <malloc.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QCursor>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "cli/cli.h"
#include "common/files.h"
#include "interpreter/block_prefetch.h"
#include "interpreter/runner.h"
#include "ui/file_commands.h"
#include "ui/qt/dialogs/dialogs.h"
#include "ui/qt/live_slider.h"
#include "ui/qt/window_additions.h"
#include "ui/run_commands.h"
#include "ui/run_program.h"
#include "ui/settings_file.h"
#include "ui/startup.h"
#include "view/layout.h"
#include "view/mouse.h"
#include "view/view_commands.h"

namespace kolvex::qt {

void keep_freed_memory() {
  // Blocks of up to 32 MB come from the heap and up to 32 MB of freed
  // memory is kept there. (The allocator would raise its own threshold
  // so, but only once a block of that size had been freed; a replay's
  // strokes then took fresh pages each time, some 15 % of its time.)
  ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 32 << 20);
}

namespace {

// Connects to a local socket, or to host:port, waiting at most two
// seconds: a display that is named but has no server behind it fails here
// instead of aborting inside the toolkit.
bool can_connect_unix(const std::string& path, bool abstract) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  const std::size_t offset = abstract ? 1 : 0;
  if (path.size() + offset >= sizeof a.sun_path) return false;
  std::memcpy(a.sun_path + offset, path.data(), path.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const socklen_t len =
      static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), len) == 0;
  ::close(fd);
  return ok;
}

bool can_connect_tcp(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &res) != 0) return false;
  bool ok = false;
  for (addrinfo* r = res; r && !ok; r = r->ai_next) {
    const int fd = ::socket(r->ai_family, r->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) continue;
    if (::connect(fd, r->ai_addr, r->ai_addrlen) == 0) {
      ok = true;
    } else if (errno == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      int err = 0;
      socklen_t n = sizeof err;
      ok = ::poll(&p, 1, 2000) == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &n) == 0 &&
           err == 0;
    }
    ::close(fd);
  }
  ::freeaddrinfo(res);
  return ok;
}

// DISPLAY is [host]:number[.screen]; a local server listens on
// /tmp/.X11-unix/X<number> (or the same name in the abstract namespace).
bool x_server_answers(const std::string& display) {
  const std::size_t colon = display.rfind(':');
  if (colon == std::string::npos) return false;
  const std::string host = display.substr(0, colon);
  const int number = std::atoi(display.c_str() + colon + 1);
  if (host.empty() || host == "unix" || host.front() == '/') {
    if (!host.empty() && host.front() == '/') return can_connect_unix(display, false);  // launchd
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
    return can_connect_unix(path, true) || can_connect_unix(path, false);
  }
  return can_connect_tcp(host, 6000 + number);
}

bool wayland_server_answers(const std::string& name) {
  if (!name.empty() && name.front() == '/') return can_connect_unix(name, false);
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  return dir && *dir && can_connect_unix(std::string(dir) + "/" + name, false);
}

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

}  // namespace

std::string display_problem() {
  const std::string platform = env("QT_QPA_PLATFORM"), x = env("DISPLAY"),
                    wayland = env("WAYLAND_DISPLAY");
  // The first plugin named is the one Qt tries.
  const std::string first = platform.substr(0, platform.find_first_of(";:"));
  if (first == "offscreen" || first == "minimal")
    return "QT_QPA_PLATFORM=" + platform + " shows no window";
  // Other plug-ins abort the program when their device is missing
  // (eglfs, linuxfb, a misspelt name) or, as vnc, open a network listener
  // and wait for a client: never started because of the environment.
  if (!first.empty() && first != "xcb" && first != "wayland" && first != "wayland-egl")
    return "QT_QPA_PLATFORM=" + platform + " is no desktop the window is shown on";
  const bool try_x = first.empty() || first == "xcb";
  const bool try_wayland = first.empty() || first != "xcb";
  if (try_wayland && !wayland.empty() && wayland_server_answers(wayland)) return {};
  if (try_x && !x.empty() && x_server_answers(x)) return {};
  if (x.empty() && wayland.empty()) return "DISPLAY and WAYLAND_DISPLAY are not set";
  std::string why;
  if (!x.empty()) why = "no X server answers at DISPLAY=" + x;
  if (!wayland.empty())
    why += (why.empty() ? "" : "; ") +
           std::string("no Wayland server answers at WAYLAND_DISPLAY=") + wayland;
  return why;
}

Window::Window(std::string settings_path)
    : form_(std::make_unique<Form1>()),
      platform_(*form_),
      worker_(platform_),
      st_(worker_),
      settings_path_(std::move(settings_path)) {
  platform_.app_title = st_.title_text;
  // The window only handles events and paints while a file is read: the
  // run is on a thread of its own (KOLVEX_RUN_THREAD=0 keeps it here).
  st_.run_worker = &worker_;
  if (const char* on = std::getenv("KOLVEX_RUN_THREAD"); on && std::string(on) == "0")
    worker_.threaded = false;
  // Its moves are drawn on a thread behind it (KOLVEX_DRAW_THREAD=0: on
  // the run's own).
  if (const char* on = std::getenv("KOLVEX_DRAW_THREAD"); on && std::string(on) == "0")
    worker_.draw_on_own_thread = false;
  // A message of a run ("Address Error!") names the file and the line of
  // the block that gave it.
  platform_.message_place = [this] {
    if (!st_.run.running || st_.run.current_file.empty()) return std::string();
    const std::size_t at = st_.stats.current_block_offset;
    std::size_t line = 1;
    if (st_.file.is_open()) {
      const std::string_view bytes = st_.file.bytes();
      const auto end = bytes.begin() + static_cast<std::ptrdiff_t>(std::min(at, bytes.size()));
      line += static_cast<std::size_t>(std::count(bytes.begin(), end, '\n'));
    } else {
      // A replay reads no file: the line is counted in the file itself.
      std::ifstream f(st_.run.current_file, std::ios::binary);
      if (!f) return std::string();
      char buf[1 << 16];
      for (std::size_t left = at; left > 0 && f;) {
        f.read(buf, static_cast<std::streamsize>(std::min(left, sizeof buf)));
        const auto n = static_cast<std::size_t>(f.gcount());
        if (n == 0) break;
        line += static_cast<std::size_t>(std::count(buf, buf + n, '\n'));
        left -= n;
      }
    }
    return std::filesystem::path(st_.run.current_file).filename().string() + "  行 " +
           std::to_string(line);
  };
  // View changes in the window replay the last run's geometry.
  st_.geometry.enabled = true;
  // The window's own runs prepare their lines ahead on the other cores, as
  // the command line's do. The file stays a copy (see ProgramFile), which
  // the workers read; every run opens the file afresh, and the workers
  // stop when the run loop ends, however it ends (a stop, a restart, the
  // end of the program), before the file is closed. A run waiting for a
  // click holds at most the workers' bounded ring. The copies of the
  // inputs that the pick, the findings and the listing run on their own
  // threads start with a ProgramFile of their own, without workers.
  st_.file.set_prefetch(prefetch_workers());
  platform_.frame_paced = [this] { return st_.run.redraw_mode; };
  end_program = [] { QCoreApplication::exit(0); };
  wire();
  additions_ = std::make_unique<WindowAdditions>(*this);
  // The findings' count and the tool legend share the canvas's top right
  // corner: the legend stands below the count.
  additions_->legend_top = [this] {
    const QPushButton* c = findings_->count();
    if (c->isHidden()) return 0;
    return c->mapTo(form_.get(), QPoint(0, c->height())).y() + 4;
  };
  // The panel's menu: the additions' entries, then the findings.
  Panel* panel = form_->frame1();
  panel->on_menu = [this, before = panel->on_menu](QMenu& m) {
    if (before) before(m);
    QAction* a = m.addAction(QStringLiteral("チェック結果"));
    a->setObjectName(QStringLiteral("Findings"));
    QObject::connect(a, &QAction::triggered, form_.get(), [this] { findings_->show_list(); });
    QAction* s = m.addAction(QStringLiteral("素材"));
    s->setObjectName(QStringLiteral("Stock"));
    s->setCheckable(true);
    s->setChecked(stock_->on());
    QObject::connect(s, &QAction::toggled, form_.get(), [this](bool on) { stock_->set_on(on); });
  };
}

Window::~Window() {
  cancel_pick();
  stock_.reset();
  destroy_about_dialog();
  destroy_settings_dialog();
  additions_.reset();
  // The form and the dialogs it owns go while the state they show exists.
  form_.reset();
}

void Window::wire() {
  Form1& f = *form_;
  MainState& st = st_;
  // Any button ends a pick in progress: what it found would be of the
  // drawing the button is about to change (■ and 終　了 end it this way).
  auto on_click = [this, &f](Ctl c, std::function<void()> handler) {
    QObject::connect(f.button(c), &QPushButton::clicked, &f, [this, handler] {
      cancel_pick();
      handler();
    });
  };
  // The bottom panel.
  on_click(Ctl::Command1, [&st] { command1_click(st); });
  on_click(Ctl::Command2, [this] { exit_clicked(); });
  on_click(Ctl::Command3, [&st, &f] { show_settings_dialog(st, &f); });
  on_click(Ctl::Command4, [&st] { command4_click(st); });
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
  live_slider_ = new LiveSlider(f, st);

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
  findings_ = new FindingsPanel(f, st);
  stock_ = std::make_unique<StockMode>(st, *f.canvas(), &f);
  stock_->findings_changed = [this] { findings_->refresh(); };
  st.run_finished = [this] {
    findings_->refresh();
    stock_->after_run();
    if (!additions_) return;
    additions_->run_ended(st_.run.stop_requested || st_.stats.block_limit_reached);
    additions_->place_overlays();
  };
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
  const SettingsSource source = read_settings(settings_path_);
  if (const std::string problem = settings_read_problem(source); !problem.empty())
    std::cerr << printable(problem) << "\n";
  for (const std::string& w : startup_before_show(st, source)) std::cerr << printable(w) << "\n";
  if (settings_override) settings_override(st.settings);
  if (before_first_run) before_first_run(st);
  additions_->settings_loaded();
  if (width_px > 0 && height_px > 0) {
    Rect g = platform_.window_geometry();
    g.width = width_px * twips_per_pixel;
    g.height = height_px * twips_per_pixel;
    platform_.set_window_geometry(g);
  } else if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
    // A size or place saved on a larger screen (or edited by hand) would
    // put the window, and 終　了 with it, beyond this screen's edges.
    platform_.set_window_geometry(
        clamp_to_work_area(platform_.window_geometry(), platform_.work_area()));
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
  additions_->picked(r.line);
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

QSize Window::picture_size() {
  return form_->canvas()->picture(false).size();
}

void Window::exit_clicked() {
  if (shut_down_) return;
  // The program ends all the same; a file that was not written is told.
  std::string why;
  if (!save_settings(st_, settings_path_, &why))
    std::cerr << "kolvex: the settings were not saved"
              << (settings_path_.empty() ? std::string() : " to " + printable(settings_path_))
              << ": " << printable(why) << "\n";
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
