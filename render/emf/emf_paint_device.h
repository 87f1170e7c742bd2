#pragma once
// A paint device that records what a QPainter draws as an enhanced metafile:
// pens, brushes and fonts as GDI objects, text as text (EXTTEXTOUTW with
// advances), shapes and paths as vector records, images as DIBs, clipping
// as clip paths and the painter's transform as the world transform.
//
//   EmfPaintDevice dev(QSizeF(210, 297), 600);
//   QPainter p(&dev);  ...  p.end();
//   QByteArray emf = dev.data();
#include <QByteArray>
#include <QPaintDevice>
#include <QSizeF>
#include <memory>

namespace kesp {

class EmfPaintEngine;

class EmfPaintDevice : public QPaintDevice {
 public:
  // sizeMm: the picture frame in millimetres; dpi: the resolution of the
  // reference device (its pixels are the metafile's device units).
  explicit EmfPaintDevice(const QSizeF& sizeMm, int dpi = 600);
  ~EmfPaintDevice() override;

  QPaintEngine* paintEngine() const override;
  // The metafile of the last finished painting (empty before QPainter::end()).
  QByteArray data() const;
  QSize sizePixels() const { return sizePx_; }
  QSizeF sizeMm() const { return sizeMm_; }
  int dpi() const { return dpi_; }

 protected:
  int metric(PaintDeviceMetric metric) const override;

 private:
  QSizeF sizeMm_;
  int dpi_;
  QSize sizePx_;
  std::unique_ptr<EmfPaintEngine> engine_;
};

}  // namespace kesp
