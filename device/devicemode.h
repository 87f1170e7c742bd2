#pragma once
// The job settings of the selected printer: paper, orientation, copies,
// duplex, resolution and paper source. Built from the queue's defaults when a
// printer is selected; sent to CUPS as job options when a job starts.
#include <cstdint>
#include <string>

#include "device/paper.h"

namespace kesp {

// Fields present in a device mode.
enum : uint32_t {
  DM_ORIENTATION = 0x00000001,
  DM_PAPERSIZE = 0x00000002,
  DM_PAPERLENGTH = 0x00000004,
  DM_PAPERWIDTH = 0x00000008,
  DM_COPIES = 0x00000100,
  DM_DEFAULTSOURCE = 0x00000200,
  DM_PRINTQUALITY = 0x00000400,
  DM_DUPLEX = 0x00001000,
  DM_YRESOLUTION = 0x00002000,
  DM_COLLATE = 0x00008000,
};

// Duplex values.
enum : int16_t { DMDUP_SIMPLEX = 1, DMDUP_VERTICAL = 2, DMDUP_HORIZONTAL = 3 };

struct TDeviceMode {
  uint32_t dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_PRINTQUALITY |
                      DM_YRESOLUTION | DM_COLLATE;
  int16_t dmOrientation = DMORIENT_PORTRAIT;
  int16_t dmPaperSize = DMPAPER_A4;
  int16_t dmPaperLength = 0;     // tenths of a millimetre, for DMPAPER_USER
  int16_t dmPaperWidth = 0;      // tenths of a millimetre, for DMPAPER_USER
  int16_t dmCopies = 1;
  int16_t dmDuplex = DMDUP_SIMPLEX;
  int16_t dmPrintQuality = 300;  // dpi across
  int16_t dmYResolution = 300;   // dpi down
  int16_t dmCollate = 1;
  std::string mediaSource;       // IPP media-source ("tray-1"); empty = printer's choice

  bool operator==(const TDeviceMode&) const = default;

  // Paper size in tenths of a millimetre, portrait; A4 when unknown.
  int PaperWidth() const;
  int PaperHeight() const;
};

}  // namespace kesp
