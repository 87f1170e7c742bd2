/*
 * Builds the print jobs and barcode components the tests work on. MakeBarcodeJob lays out
 * documents one after another. AddBarcode places a component made from a BarcodeSpec on one page.
 * SetDrawnPage chooses the page whose numbers placeholder interpretation reads. The spec's
 * unsigned colours become TColor only here, so callers need just the header's forward
 * declarations.
 */
#include "tests/barcode/component_fixture.h"

#include "printjob/components_barcode.h"
#include "printjob/druckjob.h"
#include "render/barcode/barcode_component.h"

namespace kesp::test {

std::shared_ptr<TDruckJob> MakeBarcodeJob(int documents, int pagesPerDocument) {
  auto job = std::make_shared<TDruckJob>();
  for (int d = 0; d < documents; ++d)
    for (int p = 1; p <= pagesPerDocument; ++p) {
      TPage* page = job->NewPage(p, -1, "Lieferschein " + std::to_string(d + 1), false);
      // Only a document's first page gets a debitor: 4711, then 4712 and so on.
      if (p == 1) page->SetDocumentDebitor(4711 + d);
    }
  return job;
}

TBarCodePrn& AddBarcode(TDruckJob& job, int pageIndex, const BarcodeSpec& s) {
  auto c = std::make_unique<TBarCodePrn>();
  c->SetBarCodeTyp(s.type);
  c->SetText(s.text);
  c->SetDim(s.left, s.top, s.width, s.height);
  c->SetGrad(s.grad);
  c->SetDrawText(s.drawText);
  c->SetCheckSum(s.checkSum);
  c->SetFontName(s.fontName);
  c->SetFontSize(s.fontSize);
  c->SetColor(TColor(s.color));
  c->SetBackColor(TColor(s.backColor));
  return *job.Pages(pageIndex)->Add(std::move(c));
}

void SetDrawnPage(TDruckJob& job, int pageIndex) {
  job.fActualDrawPage = pageIndex < 0 ? nullptr : job.Pages(pageIndex);
}

std::array<int, 4> DrawedRectOf(const TBarCodePrn& c) {
  return {c.DrawedRect.left, c.DrawedRect.top, c.DrawedRect.right, c.DrawedRect.bottom};
}

std::string InterpretedText(const TBarCodePrn& c) { return InterpretText(c, c.Text()); }

}  // namespace kesp::test
