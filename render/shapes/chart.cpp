// The chart component: a bar chart with fixed content, painted by us into a
// bitmap of the component's size (one pixel per page unit), which then goes
// through DrawPictureInRect like any picture.
#include <QBuffer>
#include <QLocale>
#include <QPainter>
#include <cmath>
#include <optional>

#include "common/worklimits.h"
#include "printjob/components_picture.h"
#include "printjob/druckjob.h"
#include "printjob/graphics.h"
#include "render/canvas/canvas.h"
#include "render/canvas/fonts.h"
#include "render/page/rounding.h"
#include "render/shapes/componentdraw.h"
#include "render/shapes/picturedraw.h"

namespace kesp {

namespace {

// One coloured bar series. values[i] belongs to year kFirstYear + i, and a missing value leaves
// that bar out.
struct Series {
  QColor color;
  std::vector<std::optional<double>> values;  // 2003 .. 2009; empty points have none
};

constexpr int kFirstYear = 2003;
constexpr int kYears = 7;

// The chart's only data: the red series has values from 2005 on, the green one only for 2009.
std::vector<Series> FixedContent() {
  Series first{QColor(255, 0, 0), {std::nullopt, std::nullopt, 588.0, 596.43, 650.88, 709.33, 519.37}};
  Series second{QColor(0, 128, 0), std::vector<std::optional<double>>(kYears)};
  second.values[6] = 116.79;
  return {first, second};
}

// "#,##0.###" followed by " m³".
QString LeftAxisLabel(double v) {
  QLocale locale;
  QString s = locale.toString(v, 'f', 3);
  const QChar dec = locale.decimalPoint().at(0);
  // Trailing zeros are cut only after a decimal point, so 2.5 prints as 2.5 and 200 as 200, not 2.
  if (s.contains(dec)) {
    while (s.endsWith(QLatin1Char('0'))) s.chop(1);
    if (s.endsWith(dec)) s.chop(1);
  }
  return s + QStringLiteral(" m³");
}

double NiceStep(double range, int ticks) {
  const double raw = range / std::max(1, ticks);
  const double mag = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 2.5, 5.0, 10.0})
    if (m * mag >= raw) return m * mag;
  return 10 * mag;
}

QImage PaintChart(int width, int height, const TKFont& canvasFont) {
  QImage img(width, height, QImage::Format_RGB32);
  if (img.isNull()) return img;
  img.fill(Qt::white);
  const auto series = FixedContent();
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  // Axis fonts: the canvas font, then Tahoma, height 32 units (pixels here).
  QFont font(MapFontFamily(QStringLiteral("Tahoma")));
  // The label size follows the bitmap: 32 pixels for a height of 256 or more, height / 8 below
  // that, and never under 1.
  font.setPixelSize(std::max(1, std::min(32, height / 8)));
  font.setBold(canvasFont.bold());
  font.setItalic(canvasFont.italic);
  p.setFont(font);
  const QFontMetrics fm(font);

  double maxValue = 0;
  for (const Series& s : series)
    for (const auto& v : s.values)
      if (v) maxValue = std::max(maxValue, *v);
  const double step = NiceStep(maxValue, 5);
  const double top = std::ceil(maxValue / step) * step;

  int labelWidth = 0;
  // The half step of slack keeps the last tick when repeated additions land just above top.
  for (double v = 0; v <= top + step / 2; v += step)
    labelWidth = std::max(labelWidth, fm.horizontalAdvance(LeftAxisLabel(v)));
  // The plot leaves room on the left for the widest value label plus a gap, half a text line
  // above, and two text lines below for the year labels.
  const QRect plot(labelWidth + 12, fm.height() / 2 + 4, width - labelWidth - 20,
                   height - fm.height() * 2 - 8);
  // A component this small keeps just its white background.
  if (plot.width() < 10 || plot.height() < 10) return img;

  p.setPen(QPen(QColor(192, 192, 192), 1));
  for (double v = 0; v <= top + step / 2; v += step) {
    const int y = plot.bottom() - int(std::lround(v / top * plot.height()));
    p.drawLine(plot.left(), y, plot.right(), y);
    // Grid lines are grey and labels black, so the pen switches for each label and back again.
    p.setPen(Qt::black);
    p.drawText(QRect(0, y - fm.height() / 2, plot.left() - 6, fm.height()),
               Qt::AlignRight | Qt::AlignVCenter, LeftAxisLabel(v));
    p.setPen(QPen(QColor(192, 192, 192), 1));
  }
  const double slot = double(plot.width()) / kYears;
  // Each year's slot puts its bars in the middle 70 percent. With a 700-pixel plot a slot is 100
  // wide and each of the two bars 35, starting 15 into the slot.
  const double bar = slot * 0.7 / series.size();
  for (int i = 0; i < kYears; ++i) {
    const double x0 = plot.left() + i * slot + slot * 0.15;
    for (size_t s = 0; s < series.size(); ++s) {
      const auto& v = series[s].values[static_cast<size_t>(i)];
      if (!v) continue;
      const double h = *v / top * plot.height();
      const QRectF r(x0 + s * bar, plot.bottom() - h, bar, h);
      p.fillRect(r, series[s].color);
      p.setPen(Qt::black);
      p.drawRect(r);
    }
    p.setPen(Qt::black);
    p.drawText(QRectF(plot.left() + i * slot, plot.bottom() + 4, slot, fm.height()),
               Qt::AlignHCenter | Qt::AlignTop, QString::number(kFirstYear + i));  // format "0"
  }
  p.setPen(QPen(Qt::black, 1));
  p.drawLine(plot.bottomLeft(), plot.bottomRight());
  p.drawLine(plot.bottomLeft(), plot.topLeft());
  p.end();
  return img;
}

}  // namespace

void DrawChartComponent(TDrawChart& c, TKCanvas& canvas) {
  const int w = c.Width(), h = c.Height();
  if (w < 1 || h < 1) return;
  // One pixel per unit, but never a bitmap beyond 16 million pixels.
  const double area = double(w) * h, scale = area > 16e6 ? std::sqrt(16e6 / area) : 1.0;
  // When TakePicturePixels refuses the pixels, the chart is left out.
  if (!TDrawWork::TakePicturePixels(int64_t(area * scale * scale))) return;
  const QImage img = PaintChart(std::max(1, int(w * scale)), std::max(1, int(h * scale)), canvas.Font());
  if (img.isNull()) return;
  TBitmap bmp;
  // The painted chart goes the way of every bitmap (printer DIBs included).
  QByteArray bytes;
  {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.convertToFormat(QImage::Format_RGB888).save(&buffer, "BMP");
  }
  bmp.LoadFromBytes(std::string(bytes.constData(), static_cast<size_t>(bytes.size())));
  DrawPictureInRect(canvas, TKRect{c.Left(), c.Top(), Sum(c.Left(), w), Sum(c.Top(), h)}, bmp, &c, c.Job());
}

}  // namespace kesp
