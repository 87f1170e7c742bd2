/*
 * Streams the document of one CUPS job: the constructor creates the job and opens its document,
 * writeData gathers bytes into blocks that Send hands to the scheduler, and Finish or Cancel ends
 * it. The first send failure is kept in fFailure and makes every later write fail. Flush, then
 * Finish, is the normal order, and a device destroyed while still open cancels its job. Failures
 * that mean a full spool disk become one fixed message.
 */
#include "device/spool_device.h"

#include <cctype>
#include <cerrno>

#include "common/userio.h"
#include "device/kespprinter.h"

namespace kesp {
namespace {

constexpr int kBlock = 256 * 1024;
const char* kOutOfSpool =
    "Fehler beim Drucken.\rEvtl. ist nicht genügend Platz für die Spool-Datei vorhanden.\r"
    "Druckvorgang wird abgebrochen";
// The scheduler's own reason follows (in its language).
const std::string kCannotCreate = "Druckauftrag kann nicht angelegt werden: ";

// The message for a full spool disk, else the scheduler's own text.
std::string FailureText(int httpStatus, const std::string& text) {
  // Read first, before another call can overwrite errno.
  const int error = errno;
  if (IsSpoolDiskFailure(httpStatus, static_cast<int>(cupsLastError()), error, text)) return kOutOfSpool;
  return text;
}

}  // namespace

bool IsSpoolDiskFailure(int httpStatus, int ippStatus, int error, const std::string& text) {
  if (httpStatus == HTTP_STATUS_REQUEST_TOO_LARGE) return true;
  if (ippStatus == IPP_STATUS_ERROR_REQUEST_ENTITY) return true;
  if (error == ENOSPC || error == EDQUOT || error == EFBIG) return true;
  // Any one sign is enough; the texts are compared in lower case, so "No Space Left" matches too.
  std::string lower;
  for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* part : {"no space left", "disk quota", "request entity too large", "file too large",
                           "not enough space", "request too large"})
    if (lower.find(part) != std::string::npos) return true;
  return false;
}

TCupsSpoolDevice::TCupsSpoolDevice(const std::string& queue, const std::string& title,
                                   const std::string& format, int numOptions,
                                   cups_option_t* options)
    : fQueue(queue) {
  fHttp = cupsx::Connect();
  if (!fHttp) throw EPrinter(cupsx::LastError());
  fJobId = cupsCreateJob(fHttp.get(), queue.c_str(), title.c_str(), numOptions, options);
  if (fJobId <= 0) throw EPrinter(kCannotCreate + cupsx::LastError());
  http_status_t st = cupsStartDocument(fHttp.get(), queue.c_str(), fJobId, title.c_str(),
                                       format.c_str(), 1);
  if (st != HTTP_STATUS_CONTINUE) {
    std::string err = cupsx::LastError();
    const std::string text = FailureText(st, err);
    // The job already exists, so it is cancelled rather than left behind.
    cupsCancelJob2(CUPS_HTTP_DEFAULT, queue.c_str(), fJobId, 0);
    // The full-disk message stands alone; any other failure gets the prefix and the raw scheduler
    // text.
    throw EPrinter(text == kOutOfSpool ? text : kCannotCreate + err);
  }
  fOpen = true;
  fBuffer.reserve(kBlock);
  // Unbuffered, so each write reaches writeData, which does its own block buffering.
  QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

TCupsSpoolDevice::~TCupsSpoolDevice() {
  if (fOpen) Cancel();
}

bool TCupsSpoolDevice::Send(const char* data, size_t len) {
  // After a failure nothing more is sent, so fFailure keeps the first text.
  if (!fFailure.empty()) return false;
  if (len == 0) return true;
  http_status_t st = cupsWriteRequestData(fHttp.get(), data, len);
  if (st == HTTP_STATUS_CONTINUE) return true;
  std::string err = cupsx::LastError();
  if (err.empty()) err = httpStatus(st);
  fFailure = FailureText(st, err);
  return false;
}

qint64 TCupsSpoolDevice::writeData(const char* data, qint64 len) {
  if (!fOpen || !fFailure.empty()) return -1;
  fBuffer.append(data, len);
  fWritten += len;
  // Example: two writes of 100000 bytes send nothing; a third brings the buffer to 300000, and all
  // of it is sent at once.
  if (fBuffer.size() >= kBlock) {
    bool ok = Send(fBuffer.constData(), fBuffer.size());
    fBuffer.clear();
    UI().ProcessEvents();  // keeps the cancel button alive while spooling
    // The buffer is already dropped; fFailure makes the later writes fail too.
    if (!ok) return -1;
  }
  return len;
}

void TCupsSpoolDevice::Flush() {
  if (!fOpen) return;
  bool ok = Send(fBuffer.constData(), fBuffer.size());
  fBuffer.clear();
  if (!ok) throw EPrinter(fFailure);
}

void TCupsSpoolDevice::Finish() {
  if (!fOpen) return;
  // If Flush throws, fOpen stays set and the destructor cancels the job.
  Flush();
  fOpen = false;
  ipp_status_t st = cupsFinishDocument(fHttp.get(), fQueue.c_str());
  QIODevice::close();
  // Statuses up to IPP_STATUS_OK_CONFLICTING count as success.
  if (st > IPP_STATUS_OK_CONFLICTING) {
    const std::string err = FailureText(httpGetStatus(fHttp.get()), cupsx::LastError());
    cupsCancelJob2(CUPS_HTTP_DEFAULT, fQueue.c_str(), fJobId, 0);
    throw EPrinter(err);
  }
}

void TCupsSpoolDevice::Cancel() {
  bool wasOpen = fOpen;
  fOpen = false;
  fBuffer.clear();
  QIODevice::close();
  // Closing the connection drops the unfinished document.
  fHttp.reset();
  // A finished or already cancelled document leaves the job alone.
  if (wasOpen) cupsCancelJob2(CUPS_HTTP_DEFAULT, fQueue.c_str(), fJobId, 0);
}

}  // namespace kesp
