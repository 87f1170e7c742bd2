#pragma once
// Plays an enhanced metafile onto a QPainter, the way GDI plays it onto a
// device context: the picture frame of the header is mapped onto the target
// rectangle, and the records are interpreted one by one. A damaged metafile
// draws what it can; no input makes the player crash, loop or allocate more
// than the data justifies.
#include <QByteArray>
#include <QRectF>
#include <cstdint>

class QPainter;

namespace kesp {

struct EmfPlayStats {
  uint32_t records = 0;      // records interpreted
  uint32_t unsupported = 0;  // records skipped because they are not implemented
  uint32_t invalid = 0;      // records skipped because their fields were damaged
  bool truncated = false;    // the record chain ended before an EOF record
};

class EmfPlayer {
 public:
  // Draws the metafile so that its frame fills target (in the painter's
  // current coordinates). The painter's state is the same afterwards.
  // Returns false when the data is not an enhanced metafile or describes no
  // area; nothing is drawn then.
  static bool Play(QPainter& painter, const QRectF& target, const QByteArray& emf,
                   EmfPlayStats* stats = nullptr);
};

}  // namespace kesp
