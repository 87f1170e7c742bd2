#pragma once
// The paint engine behind EmfPaintDevice. Coordinates are written in the
// painter's logical units times kSubUnits, and the world transform maps them
// back, so that sub-pixel positions survive the integer records.
#include <QBrush>
#include <QFont>
#include <QPaintEngine>
#include <QPen>
#include <QTransform>

#include "render/emf/emf_writer.h"

namespace kesp {

class EmfPaintEngine : public QPaintEngine {
 public:
  EmfPaintEngine(const QSize& devicePx, const QSizeF& sizeMm, int dpi);

  bool begin(QPaintDevice* device) override;
  bool end() override;
  void updateState(const QPaintEngineState& state) override;
  void drawPath(const QPainterPath& path) override;
  void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override;
  void drawRects(const QRectF* rects, int count) override;
  void drawEllipse(const QRectF& rect) override;
  void drawLines(const QLineF* lines, int count) override;
  void drawPixmap(const QRectF& r, const QPixmap& pm, const QRectF& sr) override;
  void drawImage(const QRectF& r, const QImage& image, const QRectF& sr,
                 Qt::ImageConversionFlags flags) override;
  void drawTextItem(const QPointF& p, const QTextItem& textItem) override;
  Type type() const override { return QPaintEngine::User; }

  QByteArray result() const { return result_; }

  static constexpr double kSubUnits = 16.0;

 private:
  QPoint Pt(const QPointF& p) const;
  QRect Box(const QRectF& r) const;  // RECTL of a logical rectangle
  void Sync(bool needPen, bool needBrush);
  void SyncTransform();
  void SyncClip();
  void SelectPen();
  void SelectBrush();
  void SelectFont(const QFont& font, double pixelSize);
  void SetFillMode(Qt::FillRule rule);
  void WritePathRecords(const QPainterPath& path);
  void AddBounds(const QRectF& logical, double penWidth);
  double PenWidthLogical() const;
  bool PenVisible() const;
  bool BrushVisible() const;

  QSize devicePx_;
  QSizeF sizeMm_;
  int dpi_;
  emf::EmfWriter writer_;
  QByteArray result_;
  QRectF bounds_;  // device pixels

  QPen pen_;
  QBrush brush_;
  QTransform transform_;
  bool penDirty_ = true, brushDirty_ = true, transformDirty_ = true, clipDirty_ = true;
  int penSlot_ = 0, brushSlot_ = 0, fontSlot_ = 0;  // which of the two handles is in use
  int fillMode_ = 0;
  QString fontKey_;
  uint32_t textColor_ = 0xFFFFFFFF;
  bool clipActive_ = false;
};

}  // namespace kesp
