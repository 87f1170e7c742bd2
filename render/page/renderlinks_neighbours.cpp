// The links to the barcode component, the placeholders and the inserter
// marks (render/barcode, render/placeholders, render/marks, printing).
#include "common/cp1252.h"
#include "device/kespprinter.h"
#include "device/sequences_printer.h"
#include "printjob/components_barcode.h"
#include "printjob/druckjob.h"
#include "printjob/page.h"
#include "render/barcode/barcode_component.h"
#include "render/marks/page_marks.h"
#include "render/page/drawsettings.h"
#include "render/page/renderlinks.h"

namespace kesp {

void InstallRenderLinks() {
  TRenderLinks& links = RenderLinks();
  links.InterpretText = [](const TPageComponent& c, std::string_view text) {
    return InterpretText(c, text);
  };
  links.DrawBarCode = [](TKCanvas& canvas, TBarCodePrn& c) { DrawBarCodePrn(canvas, c); };
  links.DrawInserterMarks = [](TKCanvas& canvas, const TPage& page) {
    // The labels and the Hefter's free area show with the diagnostic overlay.
    OutKuvertiersteuerzeichenForPage(canvas, page, DrawSettings().DiagnosticOverlay);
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
