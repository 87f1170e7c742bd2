// kesp-updateserver: serves a folder of releases to the update client.
//
//   kesp-updateserver --root DIR [--listen ADDR] [--port N]
//
// DIR holds one folder per program, "UPDATE-<APP>" (for example
// UPDATE-NACHDRUCK), with the program's files and subfolders as they are to
// be installed, and optionally "$system.files" with the system operations
// ("DEL path", "RUN [timeout] command"). Requests (any path prefix, so that
// ".../scripts/UpdateServer.dll" works):
//   GET .../queryFile2?FOLDER=UPDATE-APP&USERID=       file list, zlib-packed
//   GET .../fileacces?FOLDER=UPDATE-APP&FILE=$SYSTEM.FILES&USERID=
//   GET .../fileacces?FOLDER=UPDATE-APP&FILE=\SUB\NAME&PACK=1|0&USERID=
// With --port 0 a free port is taken; the server prints "LISTEN <port>" once
// it accepts connections.
//
// Test hooks: --stall-after BYTES stops sending a file body after that many
// bytes (and prints "STALL <file>"); --short NAME:K serves the first K
// requests of file NAME one byte short.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <cstdio>
#include <map>
#include <zlib.h>

#include "apps/kesp-updateserver/releasefolder.h"
#include "common/cmdlineerror.h"

namespace {

// State shared by every connection: the test hooks from the command line. Connection counts down
// shortServes, so the counts carry over from one request to the next.
struct Options {
  qint64 stallAfter = -1;
  std::map<QString, int> shortServes;  // lower-case file name -> remaining short replies
};

// Allocates compressBound bytes, then truncates to the size compress2 reports; on a zlib error the
// result is empty, and the reply then has a zero-length body.
QByteArray Pack(const QByteArray& data) {
  uLongf len = compressBound(uLong(data.size()));
  QByteArray out(qsizetype(len), Qt::Uninitialized);
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(data.constData()),
                uLong(data.size()), Z_BEST_SPEED) != Z_OK)  // packed per request: speed first
    return {};
  out.truncate(qsizetype(len));
  return out;
}

// Flushes after each line so a process reading stdout sees LISTEN and STALL at once.
void Say(const QByteArray& line) {
  std::fputs(line.constData(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// One connection: one request, one reply, then close.
class Connection : public QObject {
 public:
  // The connection is a child of the socket, and the socket deletes itself on disconnect, so both
  // go together; bytesWritten drives Pump for bodies too large to queue at once.
  Connection(QTcpSocket* s, const kesp::TReleaseFolder& folder, Options& opt)
      : QObject(s), fSocket(s), fFolder(folder), fOpt(opt) {
    connect(s, &QTcpSocket::readyRead, this, [this] { OnRead(); });
    connect(s, &QTcpSocket::bytesWritten, this, [this] { Pump(); });
    connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
  }

 private:
  void OnRead() {
    // Data arriving after the request was answered is ignored: one request per connection.
    if (fAnswered) return;
    fHead += fSocket->readAll();
    // The head is capped at 64 KiB even before its end has been seen.
    if (fHead.size() > 65536) return Reply(431, "Request Header Fields Too Large", {});
    const qsizetype end = fHead.indexOf("\r\n\r\n");
    if (end < 0) return;
    fAnswered = true;
    // Only the request line is read; no other header field is used. E.g. "GET
    // /scripts/UpdateServer.dll/queryFile2?FOLDER=UPDATE-X HTTP/1.1" gives a path ending in
    // "/queryFile2".
    const QList<QByteArray> words = fHead.left(fHead.indexOf("\r\n")).split(' ');
    if (words.size() < 3 || words[0] != "GET") return Reply(405, "Method Not Allowed", {});
    QByteArray target = words[1];
    const qsizetype q = target.indexOf('?');
    const QByteArray path = q < 0 ? target : target.left(q);
    std::map<QByteArray, QString> params;
    if (q >= 0)
      for (const QByteArray& kv : target.mid(q + 1).split('&')) {
        const qsizetype eq = kv.indexOf('=');
        // Keys are upper-cased, so folder= and FOLDER= match; a repeated key keeps its last value,
        // and a pair without a name or without '=' is dropped.
        if (eq > 0) params[kv.left(eq).toUpper()] = kesp::DecodeQueryValue(kv.mid(eq + 1));
      }
    // A missing FOLDER gives an empty string through operator[], which AppFolder rejects, so every
    // request needs a valid release folder before the path is even looked at.
    const QString app = fFolder.AppFolder(params[QByteArray("FOLDER")]);
    if (app.isEmpty()) return Reply(404, "Not Found", {});
    if (path.endsWith("/queryFile2")) {
      Reply(200, "OK", Pack(fFolder.FileList(app)));
    } else if (path.endsWith("/fileacces")) {
      const QString file = params[QByteArray("FILE")];
      const QString p = fFolder.FilePath(app, file);
      if (p.isEmpty()) return Reply(404, "Not Found", {});
      const bool pack = params[QByteArray("PACK")] == QLatin1String("1");
      const bool system = file.compare(QLatin1String("$SYSTEM.FILES"), Qt::CaseInsensitive) == 0;
      qint64 cut = 0;
      // Short serves are counted by lower-cased file name, so "--short a.dll:2" shortens the first
      // two replies of A.DLL by one byte, in whatever subfolder it is.
      auto it = fOpt.shortServes.find(QFileInfo(p).fileName().toLower());
      if (it != fOpt.shortServes.end() && it->second > 0) {
        --it->second;
        cut = 1;
      }
      fName = QFileInfo(p).fileName().toUtf8();
      // The system operations file is never stalled.
      fStall = system ? -1 : fOpt.stallAfter;
      // Packed and system files are read whole and sent from memory; other files are streamed from
      // disk in Pump, with Content-Length set to the file size less the cut.
      if (pack || system) {
        QFile f(p);
        if (!f.open(QIODevice::ReadOnly)) return Reply(500, "Internal Server Error", {});
        QByteArray data = f.readAll();
        data.chop(cut);
        Reply(200, "OK", pack ? Pack(data) : data);
      } else {
        fFile = std::make_unique<QFile>(p);
        if (!fFile->open(QIODevice::ReadOnly)) return Reply(500, "Internal Server Error", {});
        // fLeft also limits reading, so the cut byte is never read.
        fLeft = fFile->size() - cut;
        Header(200, "OK", fLeft);
        Pump();
      }
    } else {
      Reply(404, "Not Found", {});
    }
  }

  void Header(int code, const char* text, qint64 length) {
    fSocket->write("HTTP/1.1 " + QByteArray::number(code) + ' ' + text +
                   "\r\nContent-Type: application/octet-stream\r\nContent-Length: " + QByteArray::number(length) +
                   "\r\nConnection: close\r\n\r\n");
  }

  void Reply(int code, const char* text, const QByteArray& body) {
    // Marks the connection answered even for replies sent before the request was complete, such as
    // 431.
    fAnswered = true;
    Header(code, text, body.size());
    fBody = body;
    Pump();
  }

  // Sends the next piece once the socket has room.
  void Pump() {
    // With more than 1 MiB still queued, a later bytesWritten calls Pump again; a stalled
    // connection sends nothing more and stays open.
    if (fStalled || fSocket->bytesToWrite() > (1 << 20)) return;
    while (fSocket->bytesToWrite() < (1 << 20)) {
      QByteArray chunk;
      if (!fBody.isEmpty()) {
        // Bodies in memory and file bodies both go out in 256 KiB pieces until about 1 MiB is
        // queued.
        chunk = fBody.left(256 * 1024);
        fBody.remove(0, chunk.size());
      } else if (fFile && fLeft > 0) {
        chunk = fFile->read(std::min<qint64>(fLeft, 256 * 1024));
        // A read that ends before fLeft bytes aborts the connection instead of sending less than
        // Content-Length promised.
        if (chunk.isEmpty()) {
          fSocket->abort();
          return;
        }
        fLeft -= chunk.size();
      } else {
        break;
      }
      // E.g. with --stall-after 300000 the first 262144-byte piece goes out whole, the second is
      // cut to 37856 bytes, then STALL is printed.
      if (fStall >= 0 && fSent + chunk.size() > fStall) {
        chunk.truncate(qsizetype(fStall - fSent));
        fSocket->write(chunk);
        fSent += chunk.size();
        fStalled = true;
        Say("STALL " + fName);
        return;
      }
      fSocket->write(chunk);
      fSent += chunk.size();
    }
    // Disconnects only once the last byte has left the buffer; until then a later bytesWritten
    // calls Pump and repeats this test.
    if (fBody.isEmpty() && (!fFile || fLeft <= 0) && fAnswered && fSocket->bytesToWrite() == 0)
      fSocket->disconnectFromHost();
  }

  QTcpSocket* fSocket;
  const kesp::TReleaseFolder& fFolder;
  Options& fOpt;
  QByteArray fHead, fBody, fName;
  std::unique_ptr<QFile> fFile;
  // fStall -1 turns the stall off; fSent counts body bytes only, not the header.
  qint64 fLeft = 0, fSent = 0, fStall = -1;
  bool fAnswered = false, fStalled = false;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser p;
  const QList<QCommandLineOption> options{
      {QStringLiteral("root"), QStringLiteral("Ordner mit den Freigaben (UPDATE-<APP>)"), QStringLiteral("DIR")},
      {QStringLiteral("listen"), QStringLiteral("Adresse"), QStringLiteral("ADDR"), QStringLiteral("127.0.0.1")},
      {QStringLiteral("port"), QStringLiteral("Port (0: ein freier)"), QStringLiteral("N"), QStringLiteral("8080")},
      {QStringLiteral("stall-after"), QStringLiteral("Testhilfe"), QStringLiteral("BYTES")},
      {QStringLiteral("short"), QStringLiteral("Testhilfe"), QStringLiteral("NAME:K")},
  };
  if (const auto code = kesp::ParseOrExitCode(p, app.arguments(), QStringLiteral("kesp-updateserver"),
                                              QStringLiteral("Updateserver für KESP-Programme"), options))
    return *code;
  if (!p.isSet(QStringLiteral("root")) || !QFileInfo(p.value(QStringLiteral("root"))).isDir()) {
    std::fputs("Fehler: --root DIR (ein vorhandener Ordner) fehlt\n", stderr);
    return 2;
  }
  Options opt;
  if (p.isSet(QStringLiteral("stall-after"))) opt.stallAfter = p.value(QStringLiteral("stall-after")).toLongLong();
  for (const QString& s : p.values(QStringLiteral("short"))) {
    // Splits at the last colon, so the name may itself contain colons; "a.dll:3" gives a.dll with
    // 3 short replies, and an entry with nothing before the colon is ignored.
    const qsizetype colon = s.lastIndexOf(QLatin1Char(':'));
    if (colon > 0) opt.shortServes[s.left(colon).toLower()] = s.mid(colon + 1).toInt();
  }
  bool ok = false;
  const int port = p.value(QStringLiteral("port")).toInt(&ok);
  QHostAddress addr;
  if (!ok || port < 0 || port > 65535 || !addr.setAddress(p.value(QStringLiteral("listen")))) {
    std::fputs("Fehler: ungültige Adresse oder ungültiger Port\n", stderr);
    return 2;
  }
  kesp::TReleaseFolder folder(QFileInfo(p.value(QStringLiteral("root"))).absoluteFilePath());
  QTcpServer server;
  // Takes every pending connection on each signal; each Connection belongs to its socket, not to
  // the server.
  QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
    while (QTcpSocket* s = server.nextPendingConnection()) new Connection(s, folder, opt);
  });
  if (!server.listen(addr, quint16(port))) {
    std::fprintf(stderr, "Fehler: %s\n", server.errorString().toUtf8().constData());
    return 2;
  }
  // Printed only after listen succeeds, with the port actually bound, so --port 0 reports the port
  // the system chose.
  Say("LISTEN " + QByteArray::number(server.serverPort()));
  return app.exec();
}
