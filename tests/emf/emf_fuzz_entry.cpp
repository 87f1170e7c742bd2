/*
 * Feeds arbitrary bytes through header reading, pixel sizing at 96 dpi and playback into a white
 * 64 x 48 image, discarding every result so that only crashes or hangs show.
 */
#include "emf_fuzz_entry.h"

#include <QByteArray>
#include <QImage>
#include <QPainter>

#include "render/emf/emf_player.h"
#include "render/emf/emf_reader.h"

namespace kesp::emftest {

int FuzzEmf(const uint8_t* data, size_t size) {
  // fromRawData wraps the caller's buffer without copying it, so data must stay alive until
  // playback ends.
  const QByteArray emf = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
  (void)ReadEmfHeader(emf);
  (void)EmfPixelSize(emf, 96);
  QImage img(64, 48, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::white);
  QPainter p(&img);
  EmfPlayer::Play(p, QRectF(2, 2, 60, 44), emf);
  return 0;
}

}  // namespace kesp::emftest
