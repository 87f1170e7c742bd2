#pragma once
// What turns the pages of one spool job into the bytes of its CUPS document.
// The printer object calls it at the steps of its job protocol; the page
// drawing paints with Painter() between NewPage_1 and EndPage_1.
#include <QIODevice>
#include <QImage>
#include <QPainter>
#include <string>

#include "device/metrics.h"

namespace kesp {

// What a sink learns about the job when the document starts.
struct TSpoolJobSetup {
  std::string title;
  int copies = 1;
  int duplex = 0;  // 0 one-sided, 1 long edge, 2 short edge
  TPrinterMetrics firstPage;
};

class TSpoolSink {
 public:
  virtual ~TSpoolSink() = default;
  // MIME type of the document ("application/pdf", "application/vnd.cups-raw").
  virtual std::string DocumentFormat() const = 0;
  // StartDoc_1: the document is open; out takes its bytes until EndDocument.
  virtual void BeginDocument(QIODevice& out, const TSpoolJobSetup& job) = 0;
  // NewPage_1: a page with these metrics starts.
  virtual void BeginPage(const TPrinterMetrics& page) = 0;
  // EndPage_1: the page is complete.
  virtual void EndPage() = 0;
  // EndDoc_1: write what closes the document.
  virtual void EndDocument() = 0;
  // Abort: the document is dropped; release what is held.
  virtual void AbortDocument() {}
  // The painter of the open page: device pixels at the page's resolution with
  // (0, 0) at the corner of the printable area; nullptr outside a page.
  virtual QPainter* Painter() { return nullptr; }

  // Sinks that turn each page into an image let pages be painted elsewhere
  // (on other threads, ahead of the job): the blank image of a page with
  // these metrics, exactly as BeginPage makes it, and the painter settings
  // BeginPage uses on it. Both only read what the sink was made with, so
  // they may be called from any thread. A null image: the sink records the
  // painting itself (PDF) and pages are painted with Painter() only.
  virtual QImage BlankPageImage(const TPrinterMetrics&) const { return {}; }
  virtual void PreparePainter(QPainter&) const {}
  // Between BeginPage and EndPage: the open page becomes this finished image
  // (a BlankPageImage painted elsewhere) instead of what Painter() painted.
  // False, and nothing changes, when the sink takes no images or the image
  // is not one of this page.
  virtual bool TakePageImage(QImage&) { return false; }
};

}  // namespace kesp

namespace kesp {

// Sink for printer language the caller makes itself (a raw queue): the bytes
// handed to Write go into the document verbatim.
class TRawSpoolSink : public TSpoolSink {
 public:
  std::string DocumentFormat() const override { return "application/vnd.cups-raw"; }
  void BeginDocument(QIODevice& out, const TSpoolJobSetup&) override { fOut = &out; }
  void BeginPage(const TPrinterMetrics&) override {}
  void EndPage() override {}
  void EndDocument() override { fOut = nullptr; }
  void AbortDocument() override { fOut = nullptr; }
  // False when no document is open or the bytes could not be written.
  bool Write(const QByteArray& bytes) {
    return fOut && fOut->write(bytes) == bytes.size();
  }

 private:
  QIODevice* fOut = nullptr;
};

}  // namespace kesp
