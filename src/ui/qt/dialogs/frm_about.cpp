/*
 * Builds the version window out of one constant record of build facts and connects its buttons to
 * the rest of the program. Texts and link targets come from that record, while links and the
 * system information are reached through the main state handed to the constructor. The OK button,
 * Esc and the window's close box all end in destroy_about_dialog, so the window is not merely
 * hidden.
 */
#include "ui/qt/dialogs/frm_about.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

#include "ui/main_state.h"
#include "ui/qt/dialogs/dialog_look.h"
#include "ui/qt/dialogs/dialogs.h"
#include "ui/qt/dialogs/sys_info.h"
#include "version.h"

#ifndef KOLVEX_SUPPORT_MAIL
// Fallback only: a value defined by the build takes precedence.
#define KOLVEX_SUPPORT_MAIL "support@kolvex.example"
#endif
#ifndef KOLVEX_SUPPORT_WEB
#define KOLVEX_SUPPORT_WEB "https://kolvex.example/"
#endif

namespace kolvex::qt {

// The record is built on the first call and lives until the program ends, so callers may keep the
// reference.
const BuildInfo& build_info() {
  static const BuildInfo b{
      "Kolvex",
      KOLVEX_VERSION_MAJOR,
      KOLVEX_VERSION_MINOR,
      KOLVEX_VERSION_PATCH,
      "NCプログラム確認ツール",
      "Kolvex は登録商標ではありません",
      "Copyright © Kolvex プロジェクト",
      "NCデータの工具経路を確認",
      "Kolvex プロジェクト",
      KOLVEX_SUPPORT_MAIL,
      KOLVEX_SUPPORT_WEB,
  };
  return b;
}

std::string version_text(const BuildInfo& b) {
  return std::to_string(b.major) + "." + std::to_string(b.minor) + "." + std::to_string(b.revision);
}

namespace {

QString u8(const std::string& s) {
  return QString::fromStdString(s);
}

// The program's icon: a tool path over the axis cross, as the canvas
// shows it. The application's own icon wins when it has one.
QPixmap program_icon(int size) {
  // QIcon may return a pixmap smaller than asked for, but not a larger one.
  const QIcon app = QApplication::windowIcon();
  if (!app.isNull()) return app.pixmap(size, size);
  QPixmap pm(size, size);
  pm.fill(Qt::black);
  QPainter p(&pm);
  // The drawing is laid out on a 32 x 32 grid and scaled to the requested size: 48 pixels give k =
  // 1.5, and the pen widths grow with it.
  const double k = size / 32.0;
  p.scale(k, k);
  p.setPen(QPen(Qt::red, 1));
  p.drawLine(6, 26, 6, 10);
  p.drawLine(6, 26, 22, 26);
  p.setPen(QPen(QColor(255, 255, 0), 1, Qt::DotLine));
  p.drawLine(4, 4, 12, 8);
  p.setPen(QPen(QColor(0, 255, 255), 2));
  // Starts at (12, 8), where the dotted line ends. The count passed to drawPolyline must match the
  // number of points here.
  const QPointF path[] = {{12, 8}, {12, 20}, {26, 20}, {26, 8}, {18, 5}};
  p.drawPolyline(path, 5);
  return pm;
}

QLabel* label(QWidget* parent, const char* name, const std::string& text, double l, double t,
              double w, double h) {
  auto* c = new QLabel(u8(text), parent);
  c->setObjectName(QString::fromUtf8(name));
  c->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  place(c, l, t, w, h);
  return c;
}

QPushButton* button(QWidget* parent, const char* name, const char* text, double l, double t,
                    double w, double h) {
  auto* c = new QPushButton(QString::fromUtf8(text), parent);
  c->setObjectName(QString::fromUtf8(name));
  place(c, l, t, w, h);
  return c;
}

}  // namespace

// CustomizeWindowHint drops the default title bar hints, so only the ones listed here are
// requested.
FrmAbout::FrmAbout(MainState& st, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                         Qt::MSWindowsFixedSizeDialogHint),
      st_(st) {
  const BuildInfo& b = build_info();
  setObjectName("frmAbout");
  setModal(false);
  setFont(dialog_font());
  setWindowTitle(u8(b.title + "のﾊﾞｰｼﾞｮﾝ情報"));
  // Client area 3540 x 2835 twips at 2340, 1935 on the screen.
  setGeometry(px(2340), px(1935), px(3540), px(2835));
  setFixedSize(px(3540), px(2835));

  auto* icon = new QLabel(this);
  icon->setObjectName("picIcon");
  place(icon, 120, 120, 480, 480);
  icon->setPixmap(program_icon(px(480)));

  QLabel* version = label(this, "lblVersion", b.description, 720, 120, 2700, 255);
  QFont bold = version->font();
  bold.setBold(true);
  version->setFont(bold);
  label(this, "lblTitle", b.title + "  " + version_text(b), 720, 420, 2700, 255);

  // An etched separator: shadow above, window colour below.
  auto line = [this](const char* name, QPalette::ColorRole role, double top) {
    auto* l = new QFrame(this);
    l->setObjectName(name);
    l->setFrameStyle(QFrame::NoFrame);
    l->setAutoFillBackground(true);
    QPalette p = l->palette();
    p.setColor(QPalette::Window, palette().color(role));
    l->setPalette(p);
    l->setGeometry(px(120), px(top), px(3300), 1);
  };
  line("Line1", QPalette::Dark, 735);
  line("Line2", QPalette::Base, 750);

  label(this, "lblTrademarks", b.trademarks, 120, 855, 3300, 255);
  auto* www = button(this, "Command1", "WWW", 120, 1140, 615, 255);
  label(this, "lblcompany", b.company, 840, 1160, 2580, 255);
  label(this, "lblCopyright", b.copyright, 120, 1455, 3300, 255);
  auto* mail = button(this, "Command2", "Mail", 120, 1740, 615, 255);
  label(this, "lblcoment", b.comments, 840, 1760, 2580, 255);
  ok_ = button(this, "cmdOK", "OK", 120, 2340, 1260, 375);
  auto* sys = button(this, "cmdSysInfo", "ｼｽﾃﾑ情報(&S)", 2160, 2340, 1260, 375);
  ok_->setDefault(true);

  connect(ok_, &QPushButton::clicked, this, [] { destroy_about_dialog(); });
  connect(sys, &QPushButton::clicked, this, [this] { start_sys_info(st_); });
  // Whether the desktop could open the link is not looked at.
  connect(www, &QPushButton::clicked, this,
          [this] { st_.ui.open_url(build_info().support_web_page); });
  connect(mail, &QPushButton::clicked, this,
          [this] { st_.ui.open_url("mailto:" + build_info().support_mail_address); });
}

// QDialog::reject would only hide the window; going through the button gives Esc the same ending
// as OK.
void FrmAbout::reject() {
  ok_->click();
}

// The base handler is not called: it would call reject() on a visible dialog, which clicks OK and
// so asks for the destruction a second time.
void FrmAbout::closeEvent(QCloseEvent* e) {
  e->accept();
  destroy_about_dialog();
}

// Push buttons in a QDialog are auto-default, so Enter presses whichever one has the focus. The
// WWW button is created first and would otherwise come first in the tab order.
void FrmAbout::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Enter and Esc act on OK from the start.
  ok_->setFocus();
}

}  // namespace kolvex::qt
