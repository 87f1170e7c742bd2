#pragma once
// A page as a picture: bitmap (GetAsBitmap), JPEG (GetAsJpegImage),
// enhanced metafile (GetAsMetaFile), and whole jobs as vector PDF.
#include <QImage>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "render/canvas/canvastypes.h"

namespace kesp {

class TDruckJob;
class TPage;
class TJPEGImage;
class TMetafile;

// The page drawn into a bitmap of width x height pixels (TPage.GetAsBitmap).
// A side below 1 follows from the other and the page's aspect ratio; both
// below shadow give width shadow + 64. smoothFaktor (clamped to 1..5) above 1
// draws (factor + 1) times as large and shrinks with the Mitchell filter.
// frame > 0 draws a 1-pixel frame; shadow > 0 grows the bitmap by shadow
// pixels with a soft drop shadow right and bottom over backGroundColor.
// format: Format_RGB888 (pf24bit), Format_RGB32 (pf32bit), Format_Mono ...
// The job's inserter mode is -1 meanwhile (no marks in pictures). A null
// image when a side ends up below 4 pixels.
QImage GetAsBitmap(TPage& page, int width, int height, int smoothFaktor = 1,
                   TColor backGroundColor = gdi::clWhite, int frame = 0,
                   TColor frameColor = gdi::clBlack, int shadow = 0,
                   TColor shadowColor = gdi::clBlack,
                   QImage::Format format = QImage::Format_RGB888);

// GetAsBitmap with 24 bits, compressed as JFIF (quality 1..100); nullptr
// when the bitmap would be too small.
std::unique_ptr<TJPEGImage> GetAsJpegImage(TPage& page, int width, int height,
                                           int compressionQuality, bool progressiveEncoding,
                                           int smoothFaktor = 1,
                                           TColor backGroundColor = gdi::clWhite, int frame = 0,
                                           TColor frameColor = gdi::clBlack, int shadow = 0,
                                           TColor shadowColor = gdi::clBlack);

// The page as an enhanced metafile of (width x scale) by (height x scale)
// device units; fillPage (unless clNone) fills it first. On error nullptr,
// or the error again when raiseExceptions is set.
std::unique_ptr<TMetafile> GetAsMetaFile(TPage& page, int width, int height, int scale,
                                         TColor fillPage, bool raiseExceptions);

// The page at a resolution on white, Format_RGB32 (bitmap export, tools).
// Beyond limits::kMaxRenderPixels the page is drawn at a lower resolution;
// warnings (optional) receives that, the limits the drawing reached and the
// errors it went on after.
QImage RenderPageImage(TPage& page, double dpi, std::vector<std::string>* warnings = nullptr);

// Writes pages first..last (0-based job indexes, inclusive) as a vector PDF:
// one PDF page per page, each in its own paper size and orientation; text
// stays text. progress (optional) gets the fraction done. Throws
// EFOpenError when the file cannot be written, and the drawing errors of
// the pages.
void ExportPdf(TDruckJob& job, const QString& fileName, int first, int last,
               const std::function<void(double)>& progress = {});

}  // namespace kesp
