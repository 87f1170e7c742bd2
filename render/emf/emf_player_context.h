#pragma once
// Internal state of the metafile player: the device-context state GDI keeps
// while it plays records, the object table, the open path and the clip.
// Coordinates: "logical" are the record coordinates; "device" are pixels of
// the metafile's reference device (logical mapped by world and page
// transform); the playback transform maps device onto the caller's target.
#include <QColor>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QRegion>
#include <QTransform>
#include <variant>
#include <vector>

#include "common/worklimits.h"
#include "render/emf/emf_player.h"
#include "render/emf/emf_reader.h"
#include "render/emf/emf_records.h"

namespace kesp::emf {

struct PenObject {
  uint32_t style = PS_SOLID;
  double width = 0;     // logical units; 0 = one device pixel
  bool cosmetic = true;  // one pixel wide whatever the mapping
  QColor color = Qt::black;
  std::vector<double> userDashes;  // PS_USERSTYLE entries, logical units
};

struct BrushObject {
  uint32_t style = BS_SOLID;
  QColor color = Qt::white;
  uint32_t hatch = 0;
  QImage pattern;  // BS_DIBPATTERN(PT)
};

struct FontObject {
  int32_t height = 0, width = 0, escapement = 0, orientation = 0, weight = 400;
  bool italic = false, underline = false, strikeOut = false;
  uint8_t charset = 0;
  QString face = QStringLiteral("Arial");
};

using GdiObject = std::variant<std::monostate, PenObject, BrushObject, FontObject>;

// A clip in device coordinates. "all" means no clipping. While only
// rectangles and regions have gone into it, it is kept as a region (fast set
// operations); a path joins it as a painter path.
struct Clip {
  bool all = true;
  bool isRegion = true;
  QRegion region;
  QPainterPath path;
  QPainterPath AsPath() const;
};

struct DcState {
  PenObject pen;
  BrushObject brush;
  FontObject font;
  int mapMode = MM_TEXT;
  QPointF windowOrg, viewportOrg;
  QSizeF windowExt{1, 1}, viewportExt{1, 1};
  QTransform world;
  QColor textColor = Qt::black;
  QColor bkColor = Qt::white;
  int bkMode = BK_OPAQUE;
  int polyFillMode = ALTERNATE;
  int rop2 = R2_COPYPEN;
  int stretchMode = 1;
  uint32_t textAlign = 0;
  int arcDirection = AD_COUNTERCLOCKWISE;
  QPointF curPos;  // logical
  Clip clip;
  uint64_t clipSerial = 0;
};

class PlayerContext {
 public:
  PlayerContext(QPainter& painter, const EmfHeader& header, const QTransform& playback,
                EmfPlayStats& stats);
  ~PlayerContext();

  void Play(const QByteArray& data);

 private:
  // Records (emf_player.cpp).
  void Dispatch(uint32_t type, const RecordView& r);
  void SetMapMode(int mode);
  void SelectObject(uint32_t index);
  void DeleteObject(uint32_t index);
  void StoreObject(uint32_t index, GdiObject obj);
  void SaveDc();
  void RestoreDc(int32_t n);
  void CreatePen(const RecordView& r);
  void ExtCreatePen(const RecordView& r);
  void CreateBrush(const RecordView& r);
  void CreateDibBrush(const RecordView& r, bool mono);
  void CreateFont(const RecordView& r);

  // Transforms.
  QTransform PageTransform() const;
  QTransform LogicalToDevice() const { return state_.world * PageTransform(); }
  QTransform LogicalToPainter() const { return LogicalToDevice() * playback_ * base_; }
  QTransform DeviceToPainter() const { return playback_ * base_; }
  double LogicalScale() const;  // device pixels per logical unit (average)

  // Drawing (emf_player_draw.cpp).
  void DrawShape(const QPainterPath& logical, bool fill, bool stroke);
  void FillDevicePath(const QPainterPath& device, const QBrush& brush);
  void FillPath(const QPainterPath& device);
  void StrokePath(const QPainterPath& device);
  QPen MakePen(double deviceScale) const;
  QBrush MakeBrush(const BrushObject& b) const;
  bool ApplyRop2(QBrush* brushColour, QPen* penColour);
  void Poly(const RecordView& r, uint32_t type);
  void PolyPoly(const RecordView& r, uint32_t type);
  void ArcRecord(const RecordView& r, uint32_t type);
  void AngleArc(const RecordView& r);
  QPainterPath ArcPath(const QRectF& box, QPointF start, QPointF end, bool moveToStart,
                       QPointF* endPoint, QPointF origin = QPointF()) const;
  void Blit(const RecordView& r, uint32_t type);
  void DrawBlitImage(const QImage& img, const QRectF& dest, QRectF src, uint32_t rop,
                     int constAlpha);
  void FillLogicalRect(const QRectF& rect, const QBrush& brush,
                       QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver);
  bool ReadRegion(const RecordView& r, uint32_t off, uint32_t size, QRegion& out);
  void RegionRecord(const RecordView& r, uint32_t type);
  void GradientFill(const RecordView& r);
  void CombineClip(const QPainterPath& device, int mode);
  void CombineClip(const QRegion& device, int mode);
  void ClipChanged();
  void ApplyClip();
  void BeforeDraw() { if (clipDirty_) ApplyClip(); }

  // Paths.
  void PathAdd(const QPainterPath& logical, bool closed);
  void PathLineTo(QPointF logical);
  void PathMoveTo(QPointF logical);
  // The open path beyond its limit is dropped (with a note).
  void CheckPath() {
    if (path_.elementCount() > limits::kMaxEmfPathElements) DropPath();
  }
  void DropPath();

  // Text (emf_player_text.cpp).
  void TextOut(const RecordView& r, uint32_t type);
  void DrawText(QPointF ref, const QString& text, const std::vector<double>& dx, uint32_t options,
                const QRect* rect);
  QRawFont RawFont(const FontObject& f, int pixelSize);

  QPainter& p_;
  EmfHeader header_;
  QTransform playback_;  // device -> caller's logical coordinates
  QTransform base_;      // caller's world transform at entry
  bool baseHasClip_ = false;
  QPainterPath baseClip_;
  EmfPlayStats& stats_;
  bool rasterOps_ = false;

  DcState state_;
  std::vector<DcState> saved_;
  std::vector<GdiObject> objects_;
  bool inPath_ = false;
  bool havePath_ = false;
  bool pathDropped_ = false;  // the open path went beyond its limit
  QPainterPath path_;  // device coordinates
  bool clipDirty_ = true;
  uint64_t appliedClipSerial_ = ~0ull;
  uint64_t nextClipSerial_ = 1;
  QHash<QString, QRawFont> fontCache_;
};

// Limits against absurd data.
constexpr size_t kMaxSavedStates = 4096;
constexpr size_t kMaxObjects = limits::kMaxEmfObjects;
constexpr uint32_t kMaxRegionRects = limits::kMaxEmfClipRects;
constexpr int kMaxClipElements = 20000;
constexpr double kMaxCoord = 1e7;  // device pixels beyond which geometry is not drawn

inline QColor ColorRef(uint32_t c) {
  return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// Average linear scale factor of a transform.
double TransformScaleOf(const QTransform& t);
// Whether a device rectangle is finite and within the coordinates we draw.
bool Reasonable(const QRectF& r);

}  // namespace kesp::emf
