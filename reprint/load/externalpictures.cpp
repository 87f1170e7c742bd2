/*
 * Answers the print job's outside-picture event: a picture named by (baseKey, subKey) is taken
 * from the shared cache or fetched from the client database, turned into a typed picture record in
 * the caller's stream, or replaced by a drawn placeholder bitmap when the base key is unknown.
 * Attach installs the event, which calls LoadExternalImage and then adds the fallback.
 */
#include "reprint/load/externalpictures.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include "printjob/druckjob.h"
#include "printjob/graphics.h"
#include "printjob/streams.h"
#include "render/cache/streamcache.h"
#include "reprint/documentfetch.h"
#include "reprint/load/picturedata.h"

namespace kesp {

void ConfigurePictureCache(TCacheList& cache) {
  cache.SetMaxMemory(kPictureCacheMaxMemory);
  cache.SetInterval(kPictureCacheInterval);
}

TExternalPictureSource::TExternalPictureSource(QSqlDatabase client, TCacheList& cache)
    : fFetcher(std::make_unique<TPictureFetcher>(client)), fCache(cache) {}

TExternalPictureSource::~TExternalPictureSource() = default;

int TExternalPictureSource::DatabaseRequests() const { return fFetcher->RequestCount(); }

void TExternalPictureSource::Attach(TDruckJob& job) {
  job.ExternalGrafikEvent = [this](TDruckJob& j, int baseKey, int& subKey, TStream& out) {
    ExternalGrafikEvent(j, baseKey, subKey, out);
  };
}

void TExternalPictureSource::LoadExternalImage(int baseKey, int& subKey, TStream& m) {
  // Emptied first so that every early return leaves m empty.
  m.SetSize(0);
  m.SetPosition(0);
  try {
    // The lookup may leave subKey negative, which the event below reads as "unknown base key".
    if (subKey < 0) fFetcher->LookupSubKey(baseKey, subKey);
    if (subKey < 0) return;  // nothing known for this base key
    const QString key = PictureCacheKey(baseKey, subKey);
    QByteArray data;
    // A hit copies the raw database bytes; a miss fetches them and caches a copy under the same
    // key, while null data is neither cached nor converted.
    if (std::unique_ptr<TMemoryStream> cached = fCache.CookieStream(key)) {
      data = QByteArray(cached->View().data(), static_cast<qsizetype>(cached->Size()));
    } else {
      data = fFetcher->FetchImage(baseKey, subKey);
      if (data.isNull()) return;
      fCache.Add(key, std::make_unique<TMemoryStream>(std::string_view(data.constData(), static_cast<size_t>(data.size()))));
    }
    // The conversion runs on every call, because the cache holds only the raw bytes.
    std::unique_ptr<TGraphic> g = PictureFromDatabaseData(data);
    TMemoryStream record;
    WritePictureRecord(record, *g);
    m.WriteBuffer(record.Memory(), record.Size());
    m.SetPosition(0);
  } catch (...) {
    // no row, no data, an unknown kind, damaged data or over a limit: no picture
    m.SetSize(0);
    m.SetPosition(0);
  }
}

void TExternalPictureSource::ExternalGrafikEvent(TDruckJob& /*job*/, int baseKey, int& subKey, TStream& m) {
  LoadExternalImage(baseKey, subKey, m);
  // A known sub key whose fetch failed returns here with m empty, so it gets no placeholder.
  if (subKey >= 0) return;
  QImage img(300, 100, QImage::Format_RGB32);
  img.fill(QColor(255, 255, 0));
  {
    QPainter p(&img);
    p.setPen(Qt::black);
    p.setBackgroundMode(Qt::TransparentMode);
    const QFontMetrics fm(p.font());
    p.drawText(10, 10 + fm.ascent(), MissingPictureText(baseKey, subKey));
  }
  subKey = kMissingPictureSubKey;
  QByteArray bmp;
  QBuffer buf(&bmp);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "BMP");
  m.SetSize(0);
  m.SetPosition(0);
  // The placeholder is written as plain BMP bytes, not as a typed picture record.
  m.WriteBuffer(bmp.constData(), bmp.size());
  m.SetPosition(0);
}

}  // namespace kesp
