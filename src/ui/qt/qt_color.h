// The program's colours (0x00BBGGRR) as Qt colours and back; shared by the
// window and the dialogs.
#pragma once

#include <QColor>

#include "ui/platform.h"

namespace kolvex::qt {

inline QColor qcolor_of(Color bgr) {
  return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                static_cast<int>((bgr >> 16) & 0xFF));
}

inline Color bgr_of(const QColor& c) {
  return static_cast<Color>(c.red()) | (static_cast<Color>(c.green()) << 8) |
         (static_cast<Color>(c.blue()) << 16);
}

}  // namespace kolvex::qt
