#pragma once
// The open document of a CUPS job as a write-only, sequential device. Bytes
// are collected and handed to the scheduler in blocks.
#include <QByteArray>
#include <QIODevice>
#include <string>

#include "device/cups_ipp.h"

namespace kesp {

// Whether a failure of the scheduler or of the spool connection means that
// the spool disk is full: HTTP 413 (CUPS answers so when it cannot write
// the spool file), the IPP status for a too large request, the errors
// ENOSPC, EDQUOT and EFBIG, and the scheduler's texts for them.
bool IsSpoolDiskFailure(int httpStatus, int ippStatus, int error, const std::string& text);

class TCupsSpoolDevice : public QIODevice {
  Q_OBJECT
 public:
  // Creates the job on queue and opens its only document of format.
  // Raises EPrinter when the scheduler refuses.
  TCupsSpoolDevice(const std::string& queue, const std::string& title, const std::string& format,
                   int numOptions, cups_option_t* options);
  ~TCupsSpoolDevice() override;

  int JobId() const { return fJobId; }
  bool isSequential() const override { return true; }
  // Bytes handed over so far (written and buffered).
  qint64 Written() const { return fWritten; }
  // Hands the buffered bytes to the scheduler; raises EPrinter on failure.
  void Flush();
  // Ends the document; raises EPrinter when the scheduler reports a failure.
  void Finish();
  // Drops the document and cancels the job.
  void Cancel();
  // The first write failure, empty when none.
  const std::string& Failure() const { return fFailure; }

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 len) override;

 private:
  bool Send(const char* data, size_t len);

  std::string fQueue;
  cupsx::HttpPtr fHttp;
  int fJobId = 0;
  QByteArray fBuffer;
  qint64 fWritten = 0;
  bool fOpen = false;  // the document request is open
  std::string fFailure;
};

}  // namespace kesp
