#pragma once
// The job's printer canvas and what the page drawing needs from the printer
// layer. Until the printer layer supplies its own, a job measures on a
// TKMeasureCanvas (600 dpi, A4, 4 mm unprintable margins).
#include <functional>
#include <memory>

#include "render/canvas/canvas.h"

namespace kesp {

class TDruckJob;
class TPage;

// The job's PrinterCanvas, mapped with StretchPrinterCanvas: page units on
// the printable area, counted from the paper's corner. Created on first use
// (kept in the job's PrinterCanvas slot, so SetNewPrnJobBreak(true) and
// Clear drop it); the page building interface measures text on it.
TKCanvas& JobPrinterCanvas(TDruckJob& job);
// Installs the canvas the printer layer made for this job (takes it).
void SetJobPrinterCanvas(TDruckJob& job, std::unique_ptr<TKCanvas> canvas);
// Makes the canvas of a job that has none yet (the printer layer installs
// one for its selected printer); nullptr from it, or no maker, gives the
// TKMeasureCanvas.
void SetPrinterCanvasMaker(std::function<std::unique_ptr<TKCanvas>()> maker);

// A measuring canvas of its own with the geometry of the job's printer
// canvas, mapped like it (for drawings on other threads).
std::unique_ptr<TKCanvas> MakeMeasureCanvasLike(TDruckJob& job);

// The printer mapping of a job on a canvas of the printer (its device caps):
// isotropic (anisotropic when ZoomedDX != ZoomedDY), the printable area in
// page units onto the printable pixels, origin at the paper's corner, plus
// the job's page shift.
void StretchPrinterCanvas(TDruckJob& job, TKCanvas& canvas);

// The printer's geometry in page units, from a printer canvas's device caps.
struct TPrinterPageGeometry {
  int offsetLeft = 0;     // physical offsets of the printable area
  int offsetTop = 0;
  int physicalWidth = 0;  // paper
  int physicalHeight = 0;
  int marginRight = 0;    // unprintable right and bottom margins
  int marginBottom = 0;
  int printableRight = 0;   // right and bottom edge of the printable area
  int printableBottom = 0;
};
TPrinterPageGeometry PrinterPageGeometry(const TKCanvas& printerCanvas);

// The printable area on a page of w x h units: the printer's unprintable
// margins, turned a quarter when the page's orientation differs from the
// printer paper's (landscape turns the paper to the left), kept inside the page.
TKRect PrintableAreaOnPage(const TPrinterPageGeometry& g, int w, int h);

// What the page drawing asks the printer object (the printing layer installs
// one; without it nothing is printing and nothing is aligned).
class TPagePrinter {
 public:
  virtual ~TPagePrinter() = default;
  // A print run is in progress (TKespPrinter.Printing).
  virtual bool Printing() const = 0;
  // Brings orientation and, outside a print run, the paper size in line
  // with the page before it is mapped.
  virtual void AlignToPage(const TPage& page) = 0;
};
// Installs the printer link (not owned); nullptr removes it.
void SetPagePrinter(TPagePrinter* printer);
TPagePrinter* PagePrinter();
bool PrinterPrinting();

}  // namespace kesp
