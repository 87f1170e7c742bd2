#pragma once
// Blocking GET requests through Qt Network, as the update client makes them:
// one request at a time, a connect time-out (until the reply header) and a
// read time-out (no data for that long), an optional proxy with basic
// authentication, a progress callback that may cancel. TLS errors are never
// ignored.
#include <QByteArray>
#include <QNetworkProxy>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <stdexcept>

class QNetworkAccessManager;

namespace kesp {

class EHttpError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The operator cancelled ("Abbruch durch Anwender").
class EHttpCancelled : public EHttpError {
 public:
  EHttpCancelled() : EHttpError("Abbruch durch Anwender") {}
};

class THttpClient {
 public:
  THttpClient();
  ~THttpClient();

  int ConnectTimeout = 10000;
  int ReadTimeout = 60000;
  QNetworkProxy Proxy{QNetworkProxy::NoProxy};

  // Called with the bytes received so far; returning false cancels.
  std::function<bool(qint64 received)> OnProgress;

  // Streams the body into sink; throws EHttpError (EHttpCancelled) on failure.
  void Get(const QUrl& url, const std::function<void(const char*, qint64)>& sink);
  QByteArray Get(const QUrl& url);

 private:
  std::unique_ptr<QNetworkAccessManager> fNam;
};

}  // namespace kesp
