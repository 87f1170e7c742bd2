/*
 * Sizes a reference device from the frame in millimetres and the resolution, and answers Qt's
 * metric queries from those numbers while the owned engine records the drawing.
 */
#include "render/emf/emf_paint_device.h"

#include <climits>
#include <cmath>

#include "render/emf/emf_paint_engine.h"

namespace kesp {

// A non-positive size falls back to 1 x 1 mm and dpi is clamped to 1..4800; pixels round to
// nearest, at least 1: 210 mm at 600 dpi is 210 * 600 / 25.4 = 4960.6, so 4961.
EmfPaintDevice::EmfPaintDevice(const QSizeF& sizeMm, int dpi)
    : sizeMm_(sizeMm.width() > 0 && sizeMm.height() > 0 ? sizeMm : QSizeF(1, 1)),
      dpi_(std::clamp(dpi, 1, 4800)) {
  sizePx_ = QSize(std::max(1, int(std::lround(sizeMm_.width() * dpi_ / 25.4))),
                  std::max(1, int(std::lround(sizeMm_.height() * dpi_ / 25.4))));
  engine_ = std::make_unique<EmfPaintEngine>(sizePx_, sizeMm_, dpi_);
}

EmfPaintDevice::~EmfPaintDevice() = default;

QPaintEngine* EmfPaintDevice::paintEngine() const { return engine_.get(); }

QByteArray EmfPaintDevice::data() const { return engine_->result(); }

int EmfPaintDevice::metric(PaintDeviceMetric metric) const {
  switch (metric) {
    case PdmWidth: return sizePx_.width();
    case PdmHeight: return sizePx_.height();
    case PdmWidthMM: return int(std::lround(sizeMm_.width()));
    case PdmHeightMM: return int(std::lround(sizeMm_.height()));
    case PdmNumColors: return INT_MAX;
    case PdmDepth: return 32;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY: return dpi_;
    case PdmDevicePixelRatio: return 1;
    case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
    default: return 0;
  }
}

}  // namespace kesp
