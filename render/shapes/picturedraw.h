#pragma once
// DrawPictureInRect: the one routine that draws any picture of a page into
// a page-unit rectangle on any canvas. The printer gets device-independent
// bitmaps with retries (PrintPictureAsDIB), metafile canvases halftone
// stretching, screens and bitmaps filtered drawing or the smooth (Mitchell)
// stretch.
#include <QImage>
#include <QRect>
#include <memory>

#include "render/canvas/canvastypes.h"

namespace kesp {

class TKCanvas;
class TGraphic;
class TDruckJob;
class TPageComponent;

// How many times a failed DIB step is repeated after the first attempt.
inline constexpr int kDibRetries = 20;
// Outputs of one picture on the printer before its error is passed on.
inline constexpr int kDibOutputs = 31;

// Draws source (picture pixels; its whole extent when empty) of graphic into
// dest (page units). A dest height below 1 follows from the width and the
// picture's aspect ratio. job supplies Smooth (may be null); component is
// not used. Printer errors: "Fehler DIB ..." after the retries.
void DrawPictureInRect(TKCanvas& canvas, TKRect dest, const TGraphic& graphic,
                       const TPageComponent* component, const TDruckJob* job,
                       QRect source = QRect());

// The printer path: the picture as a DIB through StretchDIBits, every step
// repeated up to kDibRetries times; metafiles draw nothing. Raises
// "Fehler DIB 14\r\rFehler DIB 13\r\rFehler DIB 12\r\r..." on failure.
void PrintPictureAsDIB(TKCanvas& canvas, const TKRect& dest, const TGraphic& graphic,
                       QRect source = QRect());

// The smooth stretch: PNG fitted with its aspect ratio and transparency,
// other pictures resampled with the Mitchell filter to the destination's
// device size (drawn unscaled when the scale is exactly 1). Errors go into
// the drawing's cookie (ReportDrawError) and drawing goes on.
void DrawSmoothStretch(TKCanvas& canvas, const TKRect& dest, const TGraphic& graphic);

// The decoded pixels of a raster picture (BMP, JPEG, PNG), kept with the
// picture (TGraphic::Cache) after the first decoding. A metafile or an empty
// picture gives a null image; damaged data throws EInvalidGraphic.
std::shared_ptr<const QImage> DecodedImage(const TGraphic& graphic);

// A metafile picture played onto a white 32-bit bitmap of its own size
// (96 dpi pixels); other pictures give their decoded image.
QImage PictureAsBitmap(const TGraphic& graphic);

// Plays a metafile picture into dest (page units) through the canvas's
// painter; nothing on canvases without one.
void PlayMetafileInRect(TKCanvas& canvas, const TKRect& dest, const TGraphic& metafile);

}  // namespace kesp
