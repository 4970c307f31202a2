// window_press: the window as the program makes it, for a script that
// presses its buttons through the X server and watches the repaints there
// (bench/window_xdamage.py). Once the first drawing is done it prints, one
// line each, where the view buttons are on the screen:
//
//   button Command14 X Y
//   ready
//
// and then runs the event loop until the window is closed or the process
// is ended. Nothing here times anything: the script does, from X events.
//
//   window_press [--ini PATH] [--no-cache] FILE
#include <QAbstractButton>
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <string>

#include "ui/qt/form1.h"
#include "ui/qt/window.h"

int main(int argc, char** argv) {
  kolvex::qt::keep_freed_memory();  // as the program does
  std::string ini = "/nonexistent/kolvex-bench.ini", file;
  bool cache = true;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--ini") && i + 1 < argc)
      ini = argv[++i];
    else if (!std::strcmp(argv[i], "--no-cache"))
      cache = false;
    else
      file = argv[i];
  }
  if (file.empty()) {
    std::fprintf(stderr, "usage: window_press [--ini PATH] [--no-cache] FILE\n");
    return 2;
  }
  int qargc = 1;
  QApplication app(qargc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  kolvex::qt::Window w(ini);
  if (!cache) w.settings_override = [](kolvex::Settings& s) { s.geometry_cache_mb = 0; };
  w.start(file);
  // Let the first drawing reach the screen before the buttons are named.
  QTimer::singleShot(0, &w.form(), [&w] {
    for (const char* name : {"Command14", "Command15", "Command16", "Command17", "Command6",
                             "Command12", "Command20"}) {
      auto* b = w.form().findChild<QAbstractButton*>(name);
      if (!b) continue;
      const QPoint c = b->mapToGlobal(b->rect().center());
      std::printf("button %s %d %d\n", name, c.x(), c.y());
    }
    std::printf("ready\n");
    std::fflush(stdout);
  });
  return QApplication::exec();
}
