#include "ui/qt/dialogs/dialog_look.h"

#include <QApplication>
#include <QFontDatabase>
#include <QWidget>
#include <cmath>

namespace kolvex::qt {

int px(double twips) {
  return static_cast<int>(std::lround(twips / 15.0));
}

void place(QWidget* w, double left, double top, double width, double height) {
  w->setGeometry(px(left), px(top), px(width), px(height));
}

QFont dialog_font() {
  // The proportional faces first: the captions were laid out for one, and
  // their padding blanks are measured in its widths.
  static const char* const preferred[] = {
      "MS PGothic", "ＭＳ Ｐゴシック", "IPAPGothic", "IPA Pゴシック", "Noto Sans CJK JP",
      "IPAGothic",  "IPAゴシック",     "VL PGothic", "Takao PGothic",
  };
  QFont f = QApplication::font();
  const QStringList installed = QFontDatabase::families();
  for (const char* name : preferred) {
    const QString family = QString::fromUtf8(name);
    if (installed.contains(family, Qt::CaseInsensitive)) {
      f.setFamilies({family});
      break;
    }
  }
  f.setPointSize(9);
  return f;
}

}  // namespace kolvex::qt
