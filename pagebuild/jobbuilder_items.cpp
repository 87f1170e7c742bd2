// Shapes, pictures, barcodes and data containers of the building interface.
#include <cmath>

#include "pagebuild/jobbuilder.h"
#include "printjob/components_barcode.h"
#include "printjob/components_data.h"
#include "printjob/components_picture.h"
#include "printjob/components_shape.h"
#include "printjob/druckjob.h"
#include "printjob/graphics.h"
#include "printjob/streams.h"

namespace kesp {

// Adds a filled rectangle component to the current page and returns the pointer that Add gives
// back. A left of -1 takes the left edge of the job's margin rectangle, and a width of -1 takes
// the full page width. For example, Line(-1, 100, -1, 2, c) becomes a 2-high bar from the left
// margin across the page. Any other negative value is passed on unchanged.
TSharpeRect* TJobBuilder::Line(int left, int top, int width, int height, TColor color) {
  TPage& page = CurrentPage();
  if (left == -1) left = fJob.RandRect().left;
  if (width == -1) width = page.PageWidth();
  auto c = std::make_unique<TSharpeRect>();
  c->SetDim(left, top, width, height);
  c->SetColor(color);
  return page.Add(std::move(c));
}

// Full-width shorthand: it sets both left and width to -1, so the margin and page-width defaults
// of the five-argument Line apply.
TSharpeRect* TJobBuilder::Line(int atop, int aheight, TColor color) {
  return Line(-1, atop, -1, aheight, color);
}

// Unlike Line, no -1 defaults are resolved here; the four coordinates reach SetDim exactly as
// given, together with the pen style.
TLineRect* TJobBuilder::LineReal(int left, int top, int width, int height, TColor color,
                                 TPenStyle style) {
  TPage& page = CurrentPage();
  auto c = std::make_unique<TLineRect>();
  c->SetDim(left, top, width, height);
  c->SetColor(color);
  c->SetPenStyle(style);
  return page.Add(std::move(c));
}

// SetBitmap receives the address of value, not a copy made here; DrawJpeg and DrawGraphic below
// follow the same pattern.
void TJobBuilder::DrawBitmap(const TBitmap& value, int l, int r, int w, int h) {
  TPage& page = CurrentPage();
  auto c = std::make_unique<TDrawBitmap>();
  c->SetBitmap(&value);
  c->SetDim(l, r, w, h);
  page.Add(std::move(c));
}

void TJobBuilder::DrawJpeg(const TJPEGImage& value, int l, int r, int w, int h) {
  TPage& page = CurrentPage();
  auto c = std::make_unique<TDrawJpeg>();
  c->SetJpeg(&value);
  c->SetDim(l, r, w, h);
  page.Add(std::move(c));
}

void TJobBuilder::DrawGraphic(const TGraphic& value, int l, int r, int w, int h) {
  TPage& page = CurrentPage();
  auto c = std::make_unique<TDrawGraphic>();
  c->SetGraphic(&value);
  c->SetDim(l, r, w, h);
  page.Add(std::move(c));
}

// A width or height below 1 is derived from the metafile's aspect ratio. With a 400×300 metafile
// and w = 200, h becomes nearbyint(200*300/400) = 150. If both are below 1, h first becomes 0 from
// w, and w then stays 0 from that h. A metafile with a non-positive size returns before any
// component is made, and any exception is swallowed.
void TJobBuilder::DrawMetaFile(const TMetafile& value, int l, int r, int w, int h) {
  try {
    TPage& page = CurrentPage();
    const double pw = value.Width(), ph = value.Height();
    if (h < 1) {
      // This guard keeps the division by pw away from zero; the ph check below does the same for
      // the width.
      if (pw <= 0) return;
      h = static_cast<int>(std::nearbyint(w * ph / pw));
    }
    if (w < 1) {
      if (ph <= 0) return;
      w = static_cast<int>(std::nearbyint(pw / ph * h));
    }
    auto c = std::make_unique<TDrawMetafile>();
    c->SetMetafile(&value);
    c->SetDim(l, r, w, h);
    page.Add(std::move(c));
  } catch (...) {
    // a metafile that cannot be added is left out
  }
}

// The bitmap is round-tripped through a memory stream. An empty stream skips loading, so a
// default-constructed bitmap is what reaches AddConstGraphic. The job's returned int is passed
// back unchanged.
int TJobBuilder::AddConstBitmap(const TBitmap& value) {
  // through the picture reader, so the job holds an independent copy
  TMemoryStream ms;
  value.SaveToStream(ms);
  ms.SetPosition(0);
  auto copy = std::make_unique<TBitmap>();
  if (ms.Size() > 0) copy->LoadBmpFromStream(ms);
  return fJob.AddConstGraphic(*copy);
}

int TJobBuilder::AddConstGraphic(const TGraphic& value) {
  TMemoryStream ms;
  value.SaveToStream(ms);
  ms.SetPosition(0);
  // The copy is created from value's class name, so the same graphic type reads back the stream it
  // wrote.
  auto copy = CreateGraphic(value.ClassName());
  copy->LoadFromStream(ms, ms.Size());
  return fJob.AddConstGraphic(*copy);
}

// The component is bound to the job and gets the int value instead of a picture object.
void TJobBuilder::DrawLinkBitmap(int value, int l, int r, int w, int h) {
  TPage& page = CurrentPage();
  auto c = std::make_unique<TLinkDrawBitmap>(&fJob);
  c->SetBitmapPtr(value);
  c->SetDim(l, r, w, h);
  page.Add(std::move(c));
}

void TJobBuilder::DrawExternalBitmap(int fBase, int l, int r, int w, int h) {
  TPage& page = CurrentPage();
  auto c = std::make_unique<TLinkDrawExternalBitmap>();
  c->SetBaseKey(fBase);
  c->SetDim(l, r, w, h);
  // DatenHolen is called on the pointer that Add returns, so it runs only once the page holds the
  // component.
  page.Add(std::move(c))->DatenHolen();
}

// Only the name is copied into a std::string; the stream is passed to the container as a pointer.
void TJobBuilder::DataObject(std::string_view aBezeichnung, TStream* aStream) {
  TPage& page = CurrentPage();
  auto c = std::make_unique<TDataContainer>();
  c->SetBezeichnung(std::string(aBezeichnung));
  c->SetDataStream(aStream);
  page.Add(std::move(c));
}

// Every barcode setting is applied before Add; the returned pointer refers to the component now
// held by the page.
TBarCodePrn* TJobBuilder::OutBarCode(int aLeft, int aTop, int aWidth, int aHeight, TColor aColor,
                                     TColor aBackColor, int aType, std::string_view aText,
                                     double aGrad, bool aDrawText, bool aCheckSum) {
  TPage& page = CurrentPage();
  auto c = std::make_unique<TBarCodePrn>();
  c->SetDim(aLeft, aTop, aWidth, aHeight);
  c->SetColor(aColor);
  c->SetBackColor(aBackColor);
  c->SetBarCodeTyp(aType);
  c->SetText(std::string(aText));
  c->SetGrad(aGrad);
  c->SetDrawText(aDrawText);
  c->SetCheckSum(aCheckSum);
  return page.Add(std::move(c));
}

// Both page events are forwarded to the job unchanged.
void TJobBuilder::OutBeforePrintPage2Event(TPage& page) { fJob.OutBeforePrintPage2Event(page); }
void TJobBuilder::OutAfterPrintPage2Event(TPage& page) { fJob.OutAfterPrintPage2Event(page); }

}  // namespace kesp
