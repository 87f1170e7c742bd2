#pragma once
// Device measures of a printer for one paper and orientation, in the terms the
// page drawing uses (resolution, printable area, physical offsets).
namespace kesp {

struct TPrinterMetrics {
  int paperCode = 0;          // DMPAPER_* (DMPAPER_USER for a custom size)
  int paperWidth = 0;         // oriented paper width, tenths of a millimetre
  int paperHeight = 0;        // oriented paper height, tenths of a millimetre
  bool landscape = false;
  int dpiX = 300;             // LOGPIXELSX
  int dpiY = 300;             // LOGPIXELSY
  int physicalWidth = 0;      // PHYSICALWIDTH, pixels
  int physicalHeight = 0;     // PHYSICALHEIGHT, pixels
  int offsetX = 0;            // PHYSICALOFFSETX, pixels from the paper's left edge
  int offsetY = 0;            // PHYSICALOFFSETY, pixels from the paper's top edge
  int pageWidth = 0;          // HORZRES, printable width in pixels
  int pageHeight = 0;         // VERTRES, printable height in pixels
  int horzSize = 0;           // HORZSIZE, printable width in millimetres
  int vertSize = 0;           // VERTSIZE, printable height in millimetres
  int paperSource = -1;       // PCL paper source of the page's tray, -1 the printer's choice

  bool operator==(const TPrinterMetrics&) const = default;
};

}  // namespace kesp
