// What both dialogs share in their look: positions given in twips and the
// font their Japanese captions are drawn with.
#pragma once

#include <QColor>
#include <QFont>

#include "ui/platform.h"
#include "ui/qt/qt_color.h"

class QWidget;

namespace kolvex::qt {

// Twips to logical pixels (15 twips to a pixel at 96 dpi), nearest pixel.
int px(double twips);

// Places a control at left, top, width x height twips within its parent.
void place(QWidget* w, double left, double top, double width, double height);

// 9-point proportional Gothic for the dialogs' captions: the first of the
// usual Japanese faces that is installed, else the application's font
// (fontconfig then substitutes a Japanese face for the kana and kanji).
QFont dialog_font();

}  // namespace kolvex::qt
