#pragma once
// Spool sink for queues that take documents: one PDF, written while the pages
// are painted, each page with its own paper size and orientation.
#include <QPainter>
#include <QPdfWriter>
#include <memory>

#include "device/spool_sink.h"

namespace kesp {

class TPdfSpoolSink : public TSpoolSink {
 public:
  TPdfSpoolSink() = default;
  ~TPdfSpoolSink() override;

  std::string DocumentFormat() const override { return "application/pdf"; }
  void BeginDocument(QIODevice& out, const TSpoolJobSetup& job) override;
  void BeginPage(const TPrinterMetrics& page) override;
  void EndPage() override {}
  void EndDocument() override;
  void AbortDocument() override;
  QPainter* Painter() override { return fPainter.isActive() ? &fPainter : nullptr; }

  int Pages() const { return fPages; }

 private:
  std::unique_ptr<QPdfWriter> fWriter;
  QPainter fPainter;
  int fPages = 0;
};

// Page layout of a PDF page for these metrics: the paper with the printable
// area's offsets as margins, so that painter coordinates start at the corner
// of the printable area.
QPageLayout PdfPageLayout(const TPrinterMetrics& page);

}  // namespace kesp
