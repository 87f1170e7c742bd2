/*
 * Performs one blocking HTTP GET by running a local QEventLoop until the reply finishes, passing
 * the body to the caller's sink as it arrives. Handlers connected to the reply share the flags on
 * the stack. A single-shot timer aborts if no header came within ConnectTimeout, and
 * metaDataChanged stops that timer. readyRead drains data only while the status is 200 or not yet
 * known. After the loop, the flags and the reply's error are turned into EHttpCancelled or
 * EHttpError in a fixed order of priority.
 */
#include "update/httpget.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace kesp {

THttpClient::THttpClient() : fNam(std::make_unique<QNetworkAccessManager>()) {}
THttpClient::~THttpClient() = default;

QByteArray THttpClient::Get(const QUrl& url) {
  QByteArray all;
  // The overload without a sink collects the whole body in memory by appending each chunk.
  Get(url, [&](const char* d, qint64 n) { all.append(d, n); });
  return all;
}

void THttpClient::Get(const QUrl& url, const std::function<void(const char*, qint64)>& sink) {
  fNam->setProxy(Proxy);
  QNetworkRequest req(url);
  req.setRawHeader("Accept", "text/html, */*");
  req.setRawHeader("User-Agent", "Mozilla/3.0");
  // Redirects are followed except those that would go from https to http.
  req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
  // Qt aborts the transfer with TimeoutError when no data arrives for ReadTimeout ms; below, that
  // is reported as a read time-out.
  req.setTransferTimeout(ReadTimeout);
  std::unique_ptr<QNetworkReply> reply(fNam->get(req));
  // Qt buffers at most 1 MiB of unread data, so reading depends on drain keeping the buffer
  // emptied.
  reply->setReadBufferSize(1 << 20);

  QEventLoop loop;
  QTimer connectTimer;
  connectTimer.setSingleShot(true);
  bool connectTimedOut = false, cancelled = false, headerSeen = false;
  QString failure;
  qint64 received = 0;
  auto drain = [&] {
    // Reads in chunks of up to 256 KiB. An exception from the sink becomes the failure text, and
    // OnProgress returning false sets cancelled; both abort the reply and stop at once.
    while (reply->bytesAvailable() > 0 && !cancelled && failure.isEmpty()) {
      const QByteArray chunk = reply->read(256 * 1024);
      if (chunk.isEmpty()) break;
      try {
        sink(chunk.constData(), chunk.size());
      } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
        reply->abort();
        return;
      }
      received += chunk.size();
      if (OnProgress && !OnProgress(received)) {
        cancelled = true;
        reply->abort();
        return;
      }
    }
  };
  QObject::connect(&connectTimer, &QTimer::timeout, &loop, [&] {
    if (!headerSeen) {
      connectTimedOut = true;
      reply->abort();
    }
  });
  QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, [&] {
    headerSeen = true;
    connectTimer.stop();
  });
  QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
    // Status 0 means the header is not parsed yet. Bodies of other statuses, such as an error page
    // for 404, never reach the sink; the status is reported after the loop.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 0 && status != 200) return;  // reported at the end
    drain();
  });
  QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
  connectTimer.start(ConnectTimeout);
  // Lets the caller cancel before any data arrives.
  if (OnProgress && !OnProgress(0)) {
    cancelled = true;
    reply->abort();
  }
  // An abort above may already have emitted finished, and quit on a loop that is not running does
  // nothing, so exec would wait forever.
  if (!reply->isFinished()) loop.exec();
  connectTimer.stop();

  // Cancel and sink failure are tested before the reply error, because the aborts they cause set
  // OperationCanceledError, which would otherwise read as a time-out.
  if (cancelled) throw EHttpCancelled();
  if (!failure.isEmpty()) throw EHttpError(failure.toStdString());
  if (connectTimedOut)
    throw EHttpError("Zeitüberschreitung beim Verbinden mit " + url.host().toStdString());
  if (reply->error() != QNetworkReply::NoError) {
    if (reply->error() == QNetworkReply::OperationCanceledError || reply->error() == QNetworkReply::TimeoutError)
      throw EHttpError("Zeitüberschreitung beim Lesen von " + url.host().toStdString());
    throw EHttpError(reply->errorString().toStdString());
  }
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // Checked only after transport errors; a 404 gives "Der Server antwortet mit HTTP 404".
  if (status != 200) throw EHttpError("Der Server antwortet mit HTTP " + std::to_string(status));
  // Picks up bytes still buffered when finished arrived.
  drain();
  if (cancelled) throw EHttpCancelled();
  if (!failure.isEmpty()) throw EHttpError(failure.toStdString());
}

}  // namespace kesp
