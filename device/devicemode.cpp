/*
 * Derives the portrait paper size, in tenths of a millimetre, from the device mode.
 */
#include "device/devicemode.h"

namespace kesp {

int TDeviceMode::PaperWidth() const {
  // A user size counts only with its field bit set and a positive value; otherwise the format
  // table, then A4.
  if (dmPaperSize == DMPAPER_USER && (dmFields & DM_PAPERWIDTH) && dmPaperWidth > 0)
    return dmPaperWidth;
  if (auto f = PaperFormat(dmPaperSize)) return f->width;
  return 2100;
}

int TDeviceMode::PaperHeight() const {
  if (dmPaperSize == DMPAPER_USER && (dmFields & DM_PAPERLENGTH) && dmPaperLength > 0)
    return dmPaperLength;
  if (auto f = PaperFormat(dmPaperSize)) return f->height;
  return 2970;
}

}  // namespace kesp
