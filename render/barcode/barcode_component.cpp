/*
 * Bridges a page's barcode component to the drawing engine. It copies the component's fields into
 * a TBarCodePrnFields and replaces placeholders in its text using the page the job is drawing. It
 * then draws through the field-based DrawBarCodePrn and writes the resulting box back into the
 * component's DrawedRect.
 */
#include "render/barcode/barcode_component.h"

#include "printjob/components_barcode.h"
#include "printjob/druckjob.h"
#include "printjob/page.h"

namespace kesp {

TPlaceholderValues PlaceholderValuesOf(const TPage& p) {
  TPlaceholderValues v;
  v.DocPages = p.DocumentGesamtPages();
  v.DocPage = p.DocumentSeite();
  v.DocNr = p.Group();
  const TPage* first = p.DokumentPage();
  // The document name comes from the document's first page when there is one, otherwise from the
  // drawn page itself.
  v.DocName = first ? first->PageName() : p.PageName();
  v.DocDebitor = p.DocumentDebitor();
  v.DocDatum = p.DocumentDatumS();
  v.AllPage = p.Seite();
  // Without a job, AllPages and AllDocs keep their default values.
  if (const TDruckJob* job = p.DruckJob()) {
    v.AllPages = job->AnzahlSeiten();
    v.AllDocs = job->AnzahlDokumente();
  }
  return v;
}

std::string InterpretText(const TPageComponent& component, std::string_view text) {
  // Text without '#' is returned at once, without looking up the job or its drawn page.
  if (text.find('#') == std::string_view::npos) return std::string(text);
  const TDruckJob* job = component.Job();
  if (!job || !job->fActualDrawPage) return std::string(text);
  const TPlaceholderValues v = PlaceholderValuesOf(*job->fActualDrawPage);
  return InterpretPlaceholders(text, &v);
}

TBarCodePrnFields BarCodePrnFields(const TBarCodePrn& c) {
  TBarCodePrnFields f;
  f.left = c.Left();
  f.Top = c.Top();
  f.Width = c.Width();
  f.Height = c.Height();
  f.fColor = c.AdjustColor(c.Color());
  f.fBackColor =
      c.BackColor() == kBarcodeColorNone ? kBarcodeColorNone : c.AdjustColor(c.BackColor());
  f.fType = c.BarCodeTyp();
  f.fGrad = c.Grad();
  f.fDrawText = c.DrawText();
  f.fCheckSum = c.CheckSum();
  f.fFontName = c.FontName();
  f.fFontSize = c.FontSize();
  return f;
}

TBarCodePrnLayout DrawBarCodePrn(TKCanvas& canvas, TBarCodePrn& component) {
  const TBarCodePrnLayout r = DrawBarCodePrn(canvas, BarCodePrnFields(component),
                                             InterpretText(component, component.Text()));
  const TBarcodeRect& d = r.DrawedRect;
  // The drawn box is copied field by field into the component, so the engine result and the
  // component keep separate rectangle types.
  component.DrawedRect = {d.Left, d.Top, d.Right, d.Bottom};
  return r;
}

}  // namespace kesp
