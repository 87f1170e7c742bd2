#include "render/shapes/picturedraw.h"

#include <QBuffer>
#include <QPainter>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

#include "common/errors.h"
#include "common/userio.h"
#include "common/worklimits.h"
#include "printjob/druckjob.h"
#include "printjob/graphics.h"
#include "render/canvas/canvas.h"
#include "render/emf/emf_dib.h"
#include "render/emf/emf_player.h"
#include "render/page/canvashelpers.h"
#include "render/page/drawcontext.h"
#include "render/page/rounding.h"
#include "render/pictures/pictures.h"
#include "render/pictures/smoothstretch.h"

namespace kesp {

namespace {

// What is kept with a picture: its decoded pixels and the last size they
// were shrunk to for drawing.
struct TDecoded {
  std::shared_ptr<const QImage> image;
  QSize scaledSize;
  QImage scaled;
};

// Decoded pixels up to this size stay with their picture (logos, icons,
// pictures of ordinary pages); larger ones (scans) are decoded for each use so
// that a long job of scans does not hold all of them in memory.
constexpr qsizetype kKeepDecodedBytes = 16 * 1024 * 1024;

// Bytes of decoded pixels kept with pictures in all (every job of the
// process): many small pictures that each decode to megabytes must not
// fill the memory; beyond the budget they are decoded for each use.
std::atomic<int64_t> gKeptDecodedBytes{0};

// Guards the pictures' caches: pages are drawn on several threads at once,
// and a job's shared pictures (logos, form pictures) serve all of them.
std::mutex gCacheMutex;

std::shared_ptr<TDecoded> CachedEntry(const TGraphic& g) {
  std::lock_guard<std::mutex> lock(gCacheMutex);
  return std::static_pointer_cast<TDecoded>(g.Cache);
}

std::shared_ptr<TDecoded> DecodedEntry(const TGraphic& g) {
  if (auto cached = CachedEntry(g)) return cached;
  const QByteArray bytes = QByteArray::fromRawData(g.Data().data(), static_cast<int>(g.Data().size()));
  QImage img = DecodePicture(g.ClassName(), bytes);
  if (!img.isNull()) img.detach();  // not tied to the picture's bytes
  const int64_t size = img.sizeInBytes();
  bool keep = size <= kKeepDecodedBytes;
  if (keep && gKeptDecodedBytes.fetch_add(size) + size > limits::kMaxKeptDecodedBytes) {
    gKeptDecodedBytes.fetch_sub(size);
    keep = false;
  }
  std::shared_ptr<TDecoded> d;
  if (keep) {
    // The budget gets the bytes back when the picture drops its cache.
    d = std::shared_ptr<TDecoded>(new TDecoded, [size](TDecoded* p) {
      gKeptDecodedBytes.fetch_sub(size);
      delete p;
    });
  } else {
    d = std::make_shared<TDecoded>();
  }
  d->image = std::make_shared<const QImage>(std::move(img));
  if (keep) {
    // Another thread may have decoded the same picture meanwhile: the first
    // entry stays.
    std::lock_guard<std::mutex> lock(gCacheMutex);
    if (g.Cache) return std::static_pointer_cast<TDecoded>(g.Cache);
    g.Cache = d;
  }
  return d;
}

TKPictureKind KindOf(const TGraphic& g) { return PictureKindOfClass(g.ClassName()); }

QRect Normalized(const TKRect& d) {
  const long long w = std::llabs(static_cast<long long>(d.right) - d.left);
  const long long h = std::llabs(static_cast<long long>(d.bottom) - d.top);
  return QRect(std::min(d.left, d.right), std::min(d.top, d.bottom), static_cast<int>(std::min(w, 1LL << 30)),
               static_cast<int>(std::min(h, 1LL << 30)));
}

// The image shrunk to a device size the way GDI+ draws with high quality
// (area averaging), kept for the next page that draws it at the same size.
QImage ForDeviceSize(const TGraphic& g, QSize device) {
  auto d = DecodedEntry(g);
  const QImage& img = *d->image;
  if (img.isNull() || device.isEmpty()) return img;
  if (img.width() <= device.width() * 3LL / 2 && img.height() <= device.height() * 3LL / 2) return img;
  // Only ever shrinks, each side on its own: a long thin picture in a large
  // rectangle is not blown up to the rectangle (the canvas stretches it).
  const QSize target(std::min(device.width(), img.width()), std::min(device.height(), img.height()));
  {
    std::lock_guard<std::mutex> lock(gCacheMutex);
    if (d->scaledSize == target) return d->scaled;
  }
  QImage scaled = img.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  std::lock_guard<std::mutex> lock(gCacheMutex);
  d->scaled = scaled;
  d->scaledSize = target;
  return scaled;
}

void Pause() {
  UI().ProcessEvents();
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A step repeated up to kDibRetries times after the first attempt.
template <typename F>
bool Retry(F&& step) {
  for (int attempt = 0; attempt <= kDibRetries; ++attempt) {
    if (attempt > 0) Pause();
    if (step()) return true;
  }
  return false;
}

[[noreturn]] void Wrap(const char* prefix, const std::exception& e) {
  throw EKespError(std::string(prefix) + e.what());
}

}  // namespace

std::shared_ptr<const QImage> DecodedImage(const TGraphic& graphic) {
  if (graphic.Empty() || KindOf(graphic) == TKPictureKind::Metafile) return nullptr;
  return DecodedEntry(graphic)->image;
}

QImage PictureAsBitmap(const TGraphic& graphic) {
  if (graphic.Empty()) return QImage();
  if (KindOf(graphic) != TKPictureKind::Metafile) {
    auto img = DecodedImage(graphic);
    return img ? *img : QImage();
  }
  int w = std::max(1, graphic.Width()), h = std::max(1, graphic.Height());
  // A metafile's frame may claim any size: its bitmap stays within the
  // pixels a DIB may have.
  const double area = double(w) * h;
  if (area > double(emf::kMaxDibPixels)) {
    const double scale = std::sqrt(double(emf::kMaxDibPixels) / area);
    w = std::max(1, int(w * scale));
    h = std::max(1, int(h * scale));
  }
  if (!TDrawWork::TakePicturePixels(int64_t(w) * h)) return QImage();
  QImage img(w, h, QImage::Format_RGB32);
  if (img.isNull()) return img;
  img.fill(Qt::white);
  QPainter p(&img);
  const QByteArray bytes = QByteArray::fromRawData(graphic.Data().data(), static_cast<int>(graphic.Data().size()));
  EmfPlayer::Play(p, QRectF(0, 0, w, h), bytes);
  p.end();
  return img;
}

void PlayMetafileInRect(TKCanvas& canvas, const TKRect& dest, const TGraphic& metafile) {
  if (metafile.Empty() || !canvas.Painter()) return;
  const QRectF target = canvas.LogicalToDevice().mapRect(
      QRectF(dest.left, dest.top, double(dest.right) - dest.left, double(dest.bottom) - dest.top));
  QPainter* p = canvas.BeginNativeDrawing();
  if (!p) return;
  const QByteArray bytes = QByteArray::fromRawData(metafile.Data().data(), static_cast<int>(metafile.Data().size()));
  EmfPlayer::Play(*p, target, bytes);
  canvas.EndNativeDrawing();
}

void PrintPictureAsDIB(TKCanvas& canvas, const TKRect& dest, const TGraphic& graphic, QRect source) {
  const TKPictureKind kind = KindOf(graphic);
  if (kind == TKPictureKind::Metafile || graphic.Empty()) return;
  // The working bitmap: the picture's own pixels; transparency over white;
  // fewer than 24 bits become 32.
  QImage work = *DecodedEntry(graphic)->image;
  if (work.hasAlphaChannel()) {
    QImage white(work.size(), QImage::Format_RGB32);
    white.fill(Qt::white);
    QPainter p(&white);
    p.drawImage(0, 0, work);
    p.end();
    work = white;
  } else if (work.depth() < 24) {
    work = work.convertToFormat(QImage::Format_RGB32);
  }
  if (source.isEmpty()) source = work.rect();
  try {
    // header and image buffers of the DIB
    QImage header, dib;
    if (!Retry([&] {
          header = QImage(1, 1, QImage::Format_RGB32);
          return !header.isNull();
        }))
      throw std::bad_alloc();
    try {
      if (!Retry([&] {
            dib = QImage(work.size(), QImage::Format_RGB32);
            return !dib.isNull();
          }))
        throw std::bad_alloc();
      try {
        if (!Retry([&] {
              dib = work.format() == QImage::Format_RGB32 ? work : work.convertToFormat(QImage::Format_RGB32);
              return !dib.isNull() && dib.size() == work.size();
            }))
          throw EKespError("Fehler DIB -10\r\rGetDIB gescheitert!");
        int result = 0;
        const QRect src(source.left(), source.top(), dib.width(), dib.height());
        Retry([&] {
          result = canvas.StretchDIBits(dest, src, dib, gdi::SRCCOPY);
          return result != 0 && result != gdi::GDI_ERROR;
        });
        if (result == gdi::GDI_ERROR)
          throw EKespError("Fehler DIB 11\r\rDas Gerät hat die Bitmap nicht angenommen.");
        if (result == 0) throw EKespError("Fehler DIB 15\r\rBitmap konnte nicht ausgegeben werden!");
      } catch (const std::exception& e) {
        Wrap("Fehler DIB 12\r\r", e);
      }
    } catch (const std::exception& e) {
      Wrap("Fehler DIB 13\r\r", e);
    }
  } catch (const std::exception& e) {
    Wrap("Fehler DIB 14\r\r", e);
  }
}

void DrawSmoothStretch(TKCanvas& canvas, const TKRect& dest, const TGraphic& graphic) {
  try {
    if (KindOf(graphic) == TKPictureKind::Png) {
      const QImage img = *DecodedEntry(graphic)->image;
      if (img.isNull()) return;
      const int dw = Sum(dest.right, -static_cast<long long>(dest.left));
      const int dh = Sum(dest.bottom, -static_cast<long long>(dest.top));
      const double scale = std::min(double(dw) / img.width(), double(dh) / img.height());
      const int w = Round(img.width() * scale), h = Round(img.height() * scale);
      const int left = dest.left + (dw - w) / 2, top = dest.top + (dh - h) / 2;
      canvas.AlphaBlend(TKRect{left, top, Sum(left, w), Sum(top, h)}, img, img.rect(), 255, true);
      return;
    }
    QImage img = PictureAsBitmap(graphic);
    if (img.width() < 1 || img.height() < 1) throw EInvalidGraphic("Source bitmap too small");
    const QRect device = Normalized(canvas.LPtoDP(dest));
    if (device.isEmpty()) return;
    const double ratio = (double(img.width()) / device.width()) * (double(img.height()) / device.height());
    if (ratio != 1.0) img = SmoothStretch(img, device.size());
    canvas.StretchDraw(dest, img, false);
  } catch (const std::exception& e) {
    // The drawing goes on without the picture; the caller shows the error.
    ReportDrawError(e.what());
  }
}

void DrawPictureInRect(TKCanvas& canvas, TKRect dest, const TGraphic& graphic,
                       const TPageComponent* /*component*/, const TDruckJob* job, QRect source) {
  if (graphic.Empty()) return;
  if (source.isEmpty()) source = QRect(0, 0, graphic.Width(), graphic.Height());
  if (static_cast<long long>(dest.bottom) - dest.top < 1 && source.width() > 0)
    dest.bottom = Round(double(source.height()) / source.width() * (double(dest.right) - dest.left) + dest.top);
  const TKPictureKind kind = KindOf(graphic);
  if (canvas.IsPrinterCanvas() && kind != TKPictureKind::Metafile) {
    for (int attempt = 1;; ++attempt) {
      try {
        PrintPictureAsDIB(canvas, dest, graphic, source);
        return;
      } catch (const std::exception&) {
        if (attempt >= kDibOutputs) throw;
      }
    }
  }
  SetBrushColor(canvas, gdi::clWhite);
  if (canvas.IsMetafileCanvas()) {
    const int old = canvas.SetStretchBltMode(gdi::HALFTONE);
    const QImage img = PictureAsBitmap(graphic);
    canvas.StretchDraw(dest, img, true);
    canvas.SetStretchBltMode(old);
    return;
  }
  if (kind == TKPictureKind::Jpeg || kind == TKPictureKind::Bitmap) {
    QImage img;
    try {
      img = ForDeviceSize(graphic, Normalized(canvas.LPtoDP(dest)).size());
    } catch (const EInvalidGraphic&) {
      return;  // a picture that cannot be decoded draws nothing
    }
    canvas.StretchDraw(dest, img, true);
    return;
  }
  if ((job && job->Smooth()) || kind == TKPictureKind::Png) {
    DrawSmoothStretch(canvas, dest, graphic);
    return;
  }
  if (kind == TKPictureKind::Metafile) PlayMetafileInRect(canvas, dest, graphic);
  else if (auto img = DecodedImage(graphic)) canvas.StretchDraw(dest, *img, false);
}

}  // namespace kesp
