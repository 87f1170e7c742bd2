/*
 * Fills a TQueueInfo for one CUPS queue from a single Get-Printer-Attributes request, and searches
 * the media margins it collected. ReadQueueInfo asks only for the attributes listed and copies
 * each into the struct, with a fallback value when the queue omits it. It converts the default
 * resolution to dots per inch and keeps only the media-col-database entries that carry a size,
 * which MarginsFor later searches. Everything is built in a local copy, so a failed read leaves
 * the caller's struct untouched.
 */
#include "device/queueinfo.h"

#include <cstdlib>

#include "device/cups_ipp.h"

namespace kesp {

// Returns the first entry within 1 mm (100 hundredths) in both dimensions, in either orientation:
// A4 asked as 29700 x 21000 matches a 21000 x 29700 entry through the second test. When several
// entries lie within tolerance, their order decides.
const TMediaMargins* TQueueInfo::MarginsFor(int w, int h) const {
  for (const auto& m : margins) {
    if (std::abs(m.width - w) <= 100 && std::abs(m.height - h) <= 100) return &m;
    if (std::abs(m.width - h) <= 100 && std::abs(m.height - w) <= 100) return &m;
  }
  return nullptr;
}

bool ReadQueueInfo(const std::string& queue, TQueueInfo& out) {
  auto http = cupsx::Connect();
  if (!http) return false;
  ipp_t* req = cupsx::NewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, cupsx::PrinterUri(queue));
  cupsx::AddRequestedAttributes(
      req, {"printer-name", "printer-make-and-model", "device-uri", "printer-info",
            "printer-location", "printer-state", "printer-state-reasons",
            "printer-is-accepting-jobs", "printer-is-shared", "printer-resolution-default",
            "media-default", "media-source-supported", "media-col-database", "sides-supported",
            "sides-default", "copies-default"});
  cupsx::IppPtr resp = cupsx::DoRequest(http.get(), req);
  // Statuses up to successful-ok-conflicting-attributes still count as success, so a partly
  // substituted answer fills out.
  if (!resp || ippGetStatusCode(resp.get()) > IPP_STATUS_OK_CONFLICTING) return false;
  ipp_t* r = resp.get();
  TQueueInfo q;
  // Falls back to the queue name that was asked for.
  q.name = cupsx::String(r, "printer-name", queue);
  q.makeAndModel = cupsx::String(r, "printer-make-and-model");
  q.deviceUri = cupsx::String(r, "device-uri");
  q.info = cupsx::String(r, "printer-info");
  q.location = cupsx::String(r, "printer-location");
  q.state = cupsx::Integer(r, "printer-state", 3);
  q.stateReasons = cupsx::Strings(r, "printer-state-reasons");
  q.accepting = cupsx::Boolean(r, "printer-is-accepting-jobs", true);
  q.shared = cupsx::Boolean(r, "printer-is-shared", false);
  // A raw queue is recognised only by this exact make-and-model string.
  q.raw = q.makeAndModel == kRawMakeAndModel;
  if (ipp_attribute_t* a = ippFindAttribute(r, "printer-resolution-default", IPP_TAG_RESOLUTION)) {
    ipp_res_t units;
    int yres = 0;
    int xres = ippGetResolution(a, 0, &yres, &units);
    // Dots per centimetre are converted and rounded: 118 gives 118 * 2.54 + 0.5 = 300.22, so 300.
    if (units == IPP_RES_PER_CM) xres = static_cast<int>(xres * 2.54 + 0.5);
    // Values outside 72..2400 keep the struct's default of 300.
    if (xres >= 72 && xres <= 2400) q.dpi = xres;
  }
  q.mediaDefault = cupsx::String(r, "media-default");
  q.mediaSources = cupsx::Strings(r, "media-source-supported");
  q.copiesDefault = cupsx::Integer(r, "copies-default", 1);
  q.sidesDefault = cupsx::String(r, "sides-default");
  // Any sides value beginning with "two-sided" marks duplex, whichever edge it binds on.
  for (const auto& s : cupsx::Strings(r, "sides-supported"))
    if (s.rfind("two-sided", 0) == 0) q.duplexSupported = true;
  // A raw queue gets our own printer language, which carries the duplex command.
  if (q.raw) q.duplexSupported = true;
  if (ipp_attribute_t* db = ippFindAttribute(r, "media-col-database", IPP_TAG_BEGIN_COLLECTION)) {
    for (int i = 0, n = ippGetCount(db); i < n; ++i) {
      ipp_t* col = ippGetCollection(db, i);
      TMediaMargins m;
      // An entry without media-size keeps width and height 0 and is dropped below.
      if (ipp_attribute_t* sz = ippFindAttribute(col, "media-size", IPP_TAG_BEGIN_COLLECTION)) {
        ipp_t* s = ippGetCollection(sz, 0);
        m.width = cupsx::Integer(s, "x-dimension");
        m.height = cupsx::Integer(s, "y-dimension");
      }
      m.left = cupsx::Integer(col, "media-left-margin");
      m.top = cupsx::Integer(col, "media-top-margin");
      m.right = cupsx::Integer(col, "media-right-margin");
      m.bottom = cupsx::Integer(col, "media-bottom-margin");
      if (m.width > 0 && m.height > 0) q.margins.push_back(m);
    }
  }
  out = std::move(q);
  return true;
}

}  // namespace kesp
