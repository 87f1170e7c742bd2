/*
 * Shows a frameless, always-on-top tooltip window with a vertical percent scale of one pixel per
 * value, placed so that the current value's tick sits at a given screen point. ShowAt sets the
 * range, size and position and shows the window. SetValue moves the window so that the scale
 * slides under the fixed anchor, and paintEvent draws the scale, its labels and a red marker.
 */
#include "viewer/zoomer.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "common/session.h"

namespace kesp {

Tprn_zoomer::Tprn_zoomer(QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  // About 75 % opaque, except in a remote session.
  if (!IsRemoteSession()) setWindowOpacity(192 / 255.0);
  fRepaintOnce.setSingleShot(true);
  fRepaintOnce.setInterval(50);
  connect(&fRepaintOnce, &QTimer::timeout, this, [this] { update(); });
}

void Tprn_zoomer::ShowAt(QPoint globalPos, int minimum, int maximum, int value) {
  fValueMin = minimum;
  fValueMax = std::max(minimum, maximum);
  fValue = std::clamp(value, fValueMin, fValueMax);
  fAnchor = globalPos;
  // 16 pixels of margin above and below the range, so minimum 25 and maximum 200 give a height of
  // 207.
  resize(62, fValueMax - fValueMin + 32);
  // The value's tick lies at 16 + (value - minimum) inside the window, so this puts it on the
  // anchor's y.
  move(globalPos.x() - width() / 2, globalPos.y() - (fValue - fValueMin) - 16);
  show();
  fRepaintOnce.start();
}

void Tprn_zoomer::SetValue(int value) {
  fValue = std::clamp(value, fValueMin, fValueMax);
  move(fAnchor.x() - width() / 2, fAnchor.y() - (fValue - fValueMin) - 16);
  update();
}

void Tprn_zoomer::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().color(QPalette::ToolTipBase));
  p.setPen(palette().color(QPalette::Dark));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  const int x0 = 8;
  auto yOf = [&](int v) { return 16 + (v - fValueMin); };
  p.setPen(palette().color(QPalette::ToolTipText));
  p.drawLine(x0, yOf(fValueMin), x0, yOf(fValueMax));
  QFont small(QStringLiteral("Tahoma"));
  small.setPointSize(7);
  p.setFont(small);
  for (int v = fValueMin; v <= fValueMax; ++v) {
    // Labels appear only every 25 and at both ends, and none within 10 of the value, where the
    // bold current label is drawn.
    if (v % 25 != 0 && v != fValueMin && v != fValueMax) continue;
    if (std::abs(v - fValue) <= 10) continue;
    p.drawLine(x0, yOf(v), x0 + 6, yOf(v));
    p.drawText(QRect(x0 + 9, yOf(v) - 7, 44, 14), Qt::AlignLeft | Qt::AlignVCenter,
               QString::number(v) + QLatin1Char('%'));
  }
  QFont bold(QStringLiteral("Tahoma"));
  bold.setPointSize(8);
  bold.setBold(true);
  p.setFont(bold);
  p.setPen(QPen(palette().color(QPalette::ToolTipText), 3));
  p.drawLine(x0, yOf(fValue), x0 + 8, yOf(fValue));
  p.drawText(QRect(x0 + 11, yOf(fValue) - 8, 44, 16), Qt::AlignLeft | Qt::AlignVCenter,
             QString::number(fValue) + QLatin1Char('%'));
  // the marker follows the value
  QPainterPath marker;
  marker.moveTo(1, yOf(fValue) - 4);
  marker.lineTo(6, yOf(fValue));
  marker.lineTo(1, yOf(fValue) + 4);
  marker.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(200, 0, 0));
  p.drawPath(marker);
}

}  // namespace kesp
