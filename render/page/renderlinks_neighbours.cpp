// The links to the barcode component, the placeholders, the inserter marks
// and the sheet facts (render/barcode, render/placeholders, render/marks,
// printing).
#include "common/cp1252.h"
#include "device/kespprinter.h"
#include "device/sequences_printer.h"
#include "printjob/components_barcode.h"
#include "printjob/druckjob.h"
#include "printjob/page.h"
#include "render/barcode/barcode_component.h"
#include "render/marks/page_marks.h"
#include "render/page/drawcontext.h"
#include "render/page/renderlinks.h"

namespace kesp {

void InstallRenderLinks() {
  TRenderLinks& links = RenderLinks();
  // The placeholders take their numbers from the page the current drawing
  // draws (outside a drawing: the job's drawn page).
  links.InterpretText = [](const TPageComponent& c, std::string_view text) {
    if (text.find('#') == std::string_view::npos) return std::string(text);
    const TDruckJob* job = c.Job();
    const TPage* page = job ? CurrentDrawnPage(*job) : nullptr;
    if (!page) return std::string(text);
    const TPlaceholderValues v = PlaceholderValuesOf(*page);
    return InterpretPlaceholders(text, &v);
  };
  links.DrawBarCode = [](TKCanvas& canvas, TBarCodePrn& c) {
    const TBarCodePrnLayout r =
        DrawBarCodePrn(canvas, BarCodePrnFields(c), InterpretComponentText(c, c.Text()));
    // Pages drawn on several threads share their forms' components: those
    // are only read then.
    const TDrawContext* context = CurrentDrawContext();
    if (context && context->isolated) return;
    const TBarcodeRect& d = r.DrawedRect;
    c.DrawedRect = {d.Left, d.Top, d.Right, d.Bottom};
  };
  links.DrawInserterMarks = [](TKCanvas& canvas, const TPage& page) {
    // The labels and the Hefter's free area show with the diagnostic overlay.
    OutKuvertiersteuerzeichenForPage(canvas, page, CurrentDrawSettings().DiagnosticOverlay);
  };
  links.SheetFacts = [](const TPage& page, TPageSheetFacts& f) {
    const TDruckJob* job = page.DruckJob();
    if (!job) return false;
    const std::string driver = CurrentDriverName();
    f.sequenceText = OutESCToHandleText(Printer(), job->PrinterDeviceSequenzes(),
                                        page.PageBins().SEQUENZNAME);
    f.trayChange = GetESCTrayChange(page, driver);
    const int duplex = GetESCDupexChange(page, driver);
    f.duplexChange = duplex == kDuplexNoChange ? -1 : duplex;
    const auto trays = CurrentSheetTrays();
    const TSheetCounters counters = GetSheetCounters(page, driver, trays.get());
    f.blatt = counters.Blatt.Blatt;
    f.vorderseite = counters.Blatt.Vorderseite;
    f.lastBlatt = counters.LastBlatt.Blatt;
    f.blattGesamt = counters.BlattGesamt;
    f.blattGesamtNegativ = counters.BlattGesamtNegativ;
    return true;
  };
}

}  // namespace kesp
