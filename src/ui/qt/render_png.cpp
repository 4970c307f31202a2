// kolvex --render ... OUT.png: the window itself, offscreen, draws the
// program, and its canvas is written out, so the picture is exactly what
// the window would show for the same settings.
#include <QApplication>
#include <QStyleFactory>
#include <memory>
#include <ostream>

#include "cli/cli.h"
#include "settings/settings_file.h"
#include "ui/qt/form1.h"
#include "ui/qt/window.h"
#include "view/view_commands.h"

namespace kolvex {

namespace {

int render_png(const RenderRequest& r, std::ostream& err) {
  std::unique_ptr<QApplication> app;
  if (!QCoreApplication::instance()) {
    // Nothing is shown, whatever display there is.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "kolvex";
    static char* argv[] = {name, nullptr};
    app = std::make_unique<QApplication>(argc, argv);
    if (QStyleFactory::keys().contains(QStringLiteral("Fusion")))
      QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setFont(qt::proportional_font(9));
  }
  int status = 0;
  {
    qt::Window w(r.ini.empty() ? default_settings_path() : r.ini);
    w.end_program = [] {};
    if (r.dialect) w.settings_override = [d = *r.dialect](Settings& s) { s.dialect = d; };
    w.start(r.file, r.width, r.height);
    if (r.fit) command20_click(w.state());
    if (!w.save_picture_to(r.out)) {
      err << "kolvex: cannot write " << r.out << "\n";
      status = 1;
    }
    w.shutdown();
  }
  return status;
}

}  // namespace

void install_png_renderer() {
  set_png_renderer(render_png);
}

}  // namespace kolvex
