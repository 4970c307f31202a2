#include "ui/qt/run_pictures.h"

#include <QPainter>
#include <QPolygon>

namespace kolvex::qt {

namespace {

QPixmap blank() {
  QPixmap p(run_picture_width, run_picture_height);
  p.fill(Qt::transparent);
  return p;
}

void triangle(QPainter& p, int left, int right) {
  const QPoint pts[3] = {{left, 3}, {left, 15}, {right, 9}};
  p.drawPolygon(pts, 3);
}

}  // namespace

QPixmap play_picture() {
  QPixmap pm = blank();
  QPainter p(&pm);
  p.setPen(Qt::black);
  p.setBrush(Qt::black);
  triangle(p, 8, 17);
  return pm;
}

QPixmap pause_picture() {
  QPixmap pm = blank();
  QPainter p(&pm);
  p.fillRect(QRect(7, 3, 4, 13), Qt::black);
  p.fillRect(QRect(14, 3, 4, 13), Qt::black);
  return pm;
}

QPixmap fast_forward_picture() {
  QPixmap pm = blank();
  QPainter p(&pm);
  p.setPen(Qt::black);
  p.setBrush(Qt::black);
  triangle(p, 3, 12);
  triangle(p, 12, 21);
  return pm;
}

}  // namespace kolvex::qt
