#pragma once
// Qt side of the barcode engine: font metrics and drawing of a laid-out
// barcode. The painter's coordinates are page units (tenths of a millimetre).
#include <QColor>
#include <QFont>

#include "render/barcode/barcode_geometry.h"

class QPainter;

namespace kesp {

QColor BarcodeQColor(TBarcodeColor c);

// The font of the human-readable text; its pixel size is the character
// height in page units.
QFont MakeBarcodeQFont(const TBarcodeFont& f);

class TQtBarcodeTextMetrics : public TBarcodeTextMetrics {
 public:
  explicit TQtBarcodeTextMetrics(const TBarcodeFont& f);
  int TextHeight() const override;
  int TextWidth(std::string_view cp1252) const override;

 private:
  QFont font_;
};

// Draws bars, background and text of a laid-out barcode; draws nothing when
// the layout failed. The painter's pen, brush and font are restored.
void DrawBarcodeGeometry(QPainter& painter, const TBarcodeGeometry& g);

// Scales a painter on a device of `dpi` dots per inch to page units.
void MapPainterToPageUnits(QPainter& painter, double dpi);

}  // namespace kesp
