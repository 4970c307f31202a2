// The window front end: kolvex [--ini PATH] [FILE...].
#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QScreen>
#include <QStyleFactory>
#include <QTimer>
#include <cstdlib>
#include <future>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli.h"
#include "ui/qt/form1.h"
#include "ui/qt/translations.h"
#include "ui/qt/window.h"
#include "ui/settings_file.h"
#include "ui/startup.h"

namespace kolvex {

namespace {

// KOLVEX_SCREENSHOT=PATH: once the first drawing has been shown, the
// window is saved as a PNG and the program ends (nothing is saved). Used
// by the test that runs the program in a real X server.
void schedule_screenshot(qt::Window& w, const std::string& path) {
  int delay = 500;
  if (const char* d = std::getenv("KOLVEX_SCREENSHOT_DELAY_MS")) delay = std::atoi(d);
  QTimer::singleShot(delay, &w.form(), [&w, path] {
    w.form().canvas()->image();  // every line drawn
    w.form().canvas()->flush();
    QCoreApplication::processEvents();
    QPixmap shot;
    QScreen* screen = w.form().screen();
    if (screen && QGuiApplication::platformName() == QLatin1String("xcb"))
      shot = screen->grabWindow(w.form().winId());
    else
      shot = w.form().grab();
    const bool ok = shot.save(QString::fromStdString(path), "PNG");
    if (!ok) std::cerr << "kolvex: cannot write the screenshot " << path << "\n";
    w.end_program = [ok] { QCoreApplication::exit(ok ? 0 : 1); };
    w.shutdown();
  });
}

}  // namespace

int run_window(int argc, char** argv) {
  // The command line before Qt takes its own options out of it.
  const WindowArgs given = parse_window_args(std::vector<std::string>(argv + 1, argv + argc));
  const std::string given_file = command_line_file(given.files);
  {
    // A settings file named on the command line that cannot be read is
    // an error, as in the command-line modes: the program would run with
    // other settings than the user asked for.
    RunOptions o;
    o.ini = given.ini_path;
    if (!o.ini.empty() && !read_run_settings(o, std::cerr)) return exit_not_written;
  }
  const std::string no_display = qt::display_problem();
  if (!no_display.empty()) {
    std::cerr << "kolvex: no display (" << no_display
              << "); printing the report instead of opening the window\n";
    if (given_file.empty()) {
      std::cerr << "kolvex: no file named, nothing to report\n";
      return 1;
    }
    std::vector<std::string> report{"--report"};
    if (!given.ini_path.empty()) report.insert(report.end(), {"--ini", given.ini_path});
    report.push_back(given_file);
    return run_cli(report, std::cout, std::cerr).value_or(1);
  }

  qt::keep_freed_memory();
  // The program named is read while the toolkit starts (the window's
  // first run takes the bytes if the file is still as they were read).
  std::future<ReadAhead> ahead;
  if (!given_file.empty()) {
    std::promise<ReadAhead> promise;
    ahead = promise.get_future();
    // Detached: a read that turns out not to be wanted never holds the
    // window up.
    std::thread([p = std::move(promise), given_file]() mutable {
      p.set_value(read_ahead(given_file));
    }).detach();
  }

  QApplication app(argc, argv);
  if (QStyleFactory::keys().contains(QStringLiteral("Fusion")))
    QApplication::setStyle(QStringLiteral("Fusion"));
  QApplication::setFont(qt::proportional_font(9));
  qt::install_qt_translations();
  // The installed menu entry and icon are named kolvex: the desktop finds
  // the window's entry (Wayland) and icon (the theme) by that name.
  QGuiApplication::setDesktopFileName(QStringLiteral("kolvex"));
  QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("kolvex")));
  // The program ends through shutdown, not when its last window closes.
  QApplication::setQuitOnLastWindowClosed(false);

  // What Qt left of the command line once it took its own options.
  const WindowArgs wa = parse_window_args(std::vector<std::string>(argv + 1, argv + argc));
  qt::Window window(wa.ini_path.empty() ? default_settings_path() : wa.ini_path);
  const char* shot = std::getenv("KOLVEX_SCREENSHOT");
  const std::string file = command_line_file(wa.files);
  if (ahead.valid() && file == given_file) window.state().file.offer_read_ahead(std::move(ahead));
  window.start(file);
  if (window.is_shut_down()) return 0;
  if (shot && *shot) schedule_screenshot(window, shot);
  return QApplication::exec();
}

}  // namespace kolvex
