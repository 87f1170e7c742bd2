// The update client against kesp-updateserver on 127.0.0.1.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

#include "common/userio.h"
#include "tests/update/updatefixture.h"

namespace kesp {
namespace {

using test::ReadAll;
using test::WriteFile;

// kOld and kNew are the only two modification times the server tests give their files; a release
// file stamped kNew is newer than an installed one stamped kOld, and an installed file must end up
// carrying kNew.
const QDateTime kOld(QDate(2020, 1, 1), QTime(10, 0), Qt::UTC);
const QDateTime kNew(QDate(2024, 6, 1), QTime(12, 30, 15), Qt::UTC);

// small.txt differs and empty.dat, lib/big.bin and nachlader are missing from the install, so four
// rows are expected; same.txt matches in content and time stamp, so it is not offered.
TEST(UpdateServer, ListCompareAndInstallPackedAndUnpacked) {
  test::UpdateSite site;
  WriteFile(site.release + QStringLiteral("/small.txt"), "new small", kNew);
  WriteFile(site.release + QStringLiteral("/same.txt"), "same", kOld);
  WriteFile(site.release + QStringLiteral("/empty.dat"), "", kNew);
  WriteFile(site.release + QStringLiteral("/lib/big.bin"), test::Pattern(300000, 1), kNew);
  // A copy of the real restarter program is used so that the file carries a version note and the
  // test can check that the executable bit survives the install.
  QFile::copy(QStringLiteral(KESP_NACHLADER), site.release + QStringLiteral("/nachlader"));
  WriteFile(site.base + QStringLiteral("/small.txt"), "old", kOld);
  WriteFile(site.base + QStringLiteral("/same.txt"), "same", kOld);
  test::UpdateServer server(site.root);
  CapturingUserIO io;
  ScopedUI ui(&io);
  // Every Engine call builds a new engine over the same settings, install folder and log, so the
  // second engine below sees what the first run installed.
  auto e = site.Engine(server.Url());
  e->PackLimit = 100000;  // big.bin comes unpacked
  ASSERT_TRUE(e->Search());
  EXPECT_TRUE(e->Refused.isEmpty());
  QStringList offered;
  for (const auto& r : e->Rows) offered << r->File->RelativePath();
  // The sort is only for the comparison: the test checks which files are offered, not their order.
  offered.sort();
  EXPECT_EQ(offered, (QStringList{"empty.dat", "lib/big.bin", "nachlader", "small.txt"}));
  // This relies on the rows for the program folder itself coming before the rows of a subfolder
  // group.
  EXPECT_EQ(e->Rows.back()->Group, QStringLiteral("\\lib"));  // folder group after the program folder
  EXPECT_EQ(e->CheckedCount(), 4);
  EXPECT_EQ(e->RunUpdate(), TUpdateEngine::Outcome::Complete);
  EXPECT_TRUE(QFileInfo(site.base + QStringLiteral("/empty.dat")).isFile());
  EXPECT_EQ(ReadAll(site.base + QStringLiteral("/small.txt")), "new small");
  EXPECT_EQ(ReadAll(site.base + QStringLiteral("/lib/big.bin")), test::Pattern(300000, 1));
  EXPECT_EQ(ReadAll(site.base + QStringLiteral("/nachlader")), ReadAll(QStringLiteral(KESP_NACHLADER)));
  EXPECT_TRUE(QFileInfo(site.base + QStringLiteral("/nachlader")).isExecutable());
  // Installed with the server's time stamp.
  EXPECT_EQ(QFileInfo(site.base + QStringLiteral("/lib/big.bin")).lastModified().toUTC(), kNew);
  // update.log is the file UpdateSite::Engine points every engine at, so it holds the lines from
  // both engines of this test.
  const QByteArray log = ReadAll(site.tmp.path() + QStringLiteral("/update.log"));
  // big.bin is 300000 bytes, above the PackLimit of 100000, so its request must carry PACK=0.
  EXPECT_TRUE(log.contains("PACK=0")) << "big file not requested unpacked";
  EXPECT_TRUE(log.contains("UPDATE OKAY"));
  // Nothing left to do, no stray temporary files.
  auto again = site.Engine(server.Url());
  ASSERT_TRUE(again->Search());
  EXPECT_EQ(again->CheckedCount(), 0);
  // entryList sees only the top level of base: small.txt, same.txt, empty.dat and nachlader make
  // four, and a leftover hidden or temporary download would raise the count.
  EXPECT_EQ(QDir(site.base).entryList(QDir::Files | QDir::Hidden).size(), 4);
  // With "Nur Änderungen anzeigen" off every file is listed.
  again->OnlyChanges = false;
  ASSERT_TRUE(again->Search());
  // Five rows: the four files just installed plus same.txt, which OnlyChanges hid before.
  EXPECT_EQ(again->Rows.size(), 5u);
}

TEST(UpdateServer, SizeMismatchIsRetriedAndThreeFailuresKeepTheOldFile) {
  // Each case gets a fresh site and server. With 2 short replies the third attempt succeeds; with
  // 3 the retry limit is reached.
  for (int shortReplies : {2, 3}) {
    test::UpdateSite site;
    WriteFile(site.release + QStringLiteral("/data.bin"), test::Pattern(5000, 2), kNew);
    WriteFile(site.base + QStringLiteral("/data.bin"), "old content", kOld);
    // The extra arguments make the server answer data.bin with fewer bytes than the listed size
    // for the first shortReplies requests.
    test::UpdateServer server(site.root, {QStringLiteral("--short"), QStringLiteral("data.bin:%1").arg(shortReplies)});
    CapturingUserIO io;
    ScopedUI ui(&io);
    auto e = site.Engine(server.Url());
    ASSERT_TRUE(e->Search());
    const auto outcome = e->RunUpdate();
    const QByteArray log = ReadAll(site.tmp.path() + QStringLiteral("/update.log"));
    EXPECT_TRUE(log.contains("Dateigrößen unterschiedlich"));
    if (shortReplies == 2) {
      EXPECT_EQ(outcome, TUpdateEngine::Outcome::Complete);
      EXPECT_EQ(ReadAll(site.base + QStringLiteral("/data.bin")), test::Pattern(5000, 2));
    } else {
      EXPECT_EQ(outcome, TUpdateEngine::Outcome::Incomplete);
      EXPECT_TRUE(log.contains("Abbruch nach 3 Versuchen"));
      // On failure the row keeps its check mark and gets this action text, and the old content
      // stays in place.
      EXPECT_EQ(e->Rows[0]->Action, QStringLiteral("Abbruch der Verbindung"));
      EXPECT_TRUE(e->Rows[0]->Checked);
      EXPECT_EQ(ReadAll(site.base + QStringLiteral("/data.bin")), "old content");
      ASSERT_FALSE(io.messages.empty());
      EXPECT_NE(io.messages[0].text.find("FILESIZE FAILED"), std::string::npos);
    }
    // One file in base in both cases: neither a successful retry nor a failed one may leave a
    // partial download behind.
    EXPECT_EQ(QDir(site.base).entryList(QDir::Files | QDir::Hidden).size(), 1);
  }
}

TEST(UpdateServer, CancelStopsTheRunAndKeepsTheOldFile) {
  test::UpdateSite site;
  // a.bin is 2000000 bytes so that progress reports arrive while it is still streaming, before the
  // run reaches b.bin.
  WriteFile(site.release + QStringLiteral("/a.bin"), test::Pattern(2000000, 3), kNew);
  WriteFile(site.release + QStringLiteral("/b.bin"), "b", kNew);
  WriteFile(site.base + QStringLiteral("/a.bin"), "old a", kOld);
  test::UpdateServer server(site.root);
  CapturingUserIO io;
  ScopedUI ui(&io);
  auto e = site.Engine(server.Url());
  // PackLimit 0 sends every file unpacked, so OnProgress fires during the body and not only after
  // it.
  e->PackLimit = 0;  // unpacked: progress arrives while the body streams
  ASSERT_TRUE(e->Search());
  // The Cancelled() check makes Cancel run once, even though OnProgress may keep firing until the
  // engine notices.
  e->OnProgress = [&] {
    if (!e->Cancelled()) e->Cancel();
  };
  EXPECT_EQ(e->RunUpdate(), TUpdateEngine::Outcome::Cancelled);
  EXPECT_EQ(ReadAll(site.base + QStringLiteral("/a.bin")), "old a");
  EXPECT_FALSE(QFileInfo::exists(site.base + QStringLiteral("/b.bin")));  // the run stopped
  EXPECT_EQ(e->Rows[0]->Action, QStringLiteral("Abbruch."));
  EXPECT_EQ(QDir(site.base).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// Three ways Search must fail: nothing listening, a scheme other than http or https, and an
// application the site has no release folder for.
TEST(UpdateServer, NoServerAndDamagedList) {
  test::UpdateSite site;
  QTcpServer closed;
  // Port 0 gets a free local port; closing the listener right away leaves a port where connections
  // are expected to be refused.
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
  const int port = closed.serverPort();
  closed.close();
  auto e = site.Engine(QStringLiteral("http://127.0.0.1:%1/x").arg(port));
  EXPECT_FALSE(e->Search());
  EXPECT_EQ(e->Status2, QStringLiteral("Keine Verbindung zum Server bzw. ungültige Daten erhalten"));
  // The log shows that the engine retried before giving up.
  EXPECT_TRUE(ReadAll(site.tmp.path() + QStringLiteral("/update.log")).contains("EXCEPTION RETRY..."));
  e->Conn.Url = QStringLiteral("file:///etc");
  EXPECT_FALSE(e->Search());  // only http and https
  test::UpdateServer server(site.root);
  e->Conn.Url = server.Url();
  // The site only holds a release folder for TESTAPP, so the list request for NOSUCHAPP fails
  // although the server is reachable.
  e->AppName = QStringLiteral("NOSUCHAPP");
  EXPECT_FALSE(e->Search());
}

TEST(UpdateServer, SystemOperationsStayInsideTheProgramFolder) {
  test::UpdateSite site;
  WriteFile(site.base + QStringLiteral("/old.txt"), "x");
  WriteFile(site.base + QStringLiteral("/plugins/a.so"), "a");
  WriteFile(site.base + QStringLiteral("/plugins/deep/b.so"), "b");
  // tool.sh writes its first argument into ran.txt in its working directory. Finding "ran a b" in
  // base shows that the program ran there and that the quoted argument stayed one argument.
  WriteFile(site.base + QStringLiteral("/tool.sh"), "#!/bin/sh\necho ran \"$1\" > ran.txt\n");
  // slow.sh sleeps far past its 300 ms limit, so the engine has to stop it.
  WriteFile(site.base + QStringLiteral("/slow.sh"), "#!/bin/sh\nexec sleep 20\n");
  for (const char* s : {"/tool.sh", "/slow.sh"})
    QFile::setPermissions(site.base + QLatin1String(s), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  ::symlink(QFile::encodeName(site.outside).constData(), QFile::encodeName(site.base + QStringLiteral("/out")).constData());
  // A link inside a folder that is deleted: the link goes, never what it points to.
  ::symlink(QFile::encodeName(site.outside).constData(),
            QFile::encodeName(site.base + QStringLiteral("/plugins/deep/link")).constData());
  WriteFile(site.release + QStringLiteral("/$system.files"),
            "DEL old.txt # comment\n"
            "DEL plugins\n"
            "DEL ../outside/keep.txt\n"
            "DEL /tmp\n"
            "DEL out/keep.txt\n"
            "RUN 5000 tool.sh \"a b\"\n"
            "RUN 300 slow.sh\n"
            "RUN -1 /bin/touch " + QFile::encodeName(site.outside) + "/touched\n");
  WriteFile(site.release + QStringLiteral("/x.txt"), "x", kNew);
  test::UpdateServer server(site.root);
  CapturingUserIO io;
  // The only question asked is about the program outside base (/bin/touch), and this single No
  // answers it.
  io.answers = {MsgResult::No};  // the operator refuses the program outside
  ScopedUI ui(&io);
  auto e = site.Engine(server.Url());
  ASSERT_TRUE(e->Search());
  EXPECT_EQ(e->Refused.size(), 3);
  QStringList ops;
  for (const auto& r : e->Rows)
    if (r->Op) ops << r->Op->ActionText();
  EXPECT_EQ(ops.size(), 9);  // old.txt, plugins: deep/b.so, deep/link, deep, a.so, plugins; three runs
  // The 300 ms limit is shown as 0,3 seconds, with a decimal comma.
  EXPECT_TRUE(ops.contains(QStringLiteral("EXECUTE slow.sh (max. 0,3 Sek. - dann Abbruch)"))) << ops.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(e->RunUpdate(), TUpdateEngine::Outcome::Incomplete);  // the refused program stays checked
  EXPECT_FALSE(QFileInfo::exists(site.base + QStringLiteral("/old.txt")));
  EXPECT_FALSE(QFileInfo::exists(site.base + QStringLiteral("/plugins")));
  EXPECT_EQ(ReadAll(site.base + QStringLiteral("/ran.txt")), "ran a b\n");
  // The program that outlived its time-out was stopped and counts as failed.
  bool slowFailed = false;
  for (const auto& r : e->Rows)
    if (r->Op && r->Op->Text() == QStringLiteral("slow.sh"))
      slowFailed = r->Checked && r->Op->ErrorText.startsWith(QStringLiteral("(110)"));
  EXPECT_TRUE(slowFailed);
  // keep.txt is untouched, so neither the ../ line, nor the path through out, nor deleting the
  // link under plugins/deep reached the outside folder.
  EXPECT_EQ(ReadAll(site.outside + QStringLiteral("/keep.txt")), "keep");
  // No touched file, so the refused program never ran.
  EXPECT_FALSE(QFileInfo::exists(site.outside + QStringLiteral("/touched")));
  ASSERT_EQ(io.messages.size(), 1u);
  EXPECT_NE(io.messages[0].text.find("/bin/touch"), std::string::npos);  // the whole command line was shown
}

// A small HTTP proxy that wants basic authentication.
class Proxy : public QObject {
 public:
  // The proxy listens on a free local port; the test reads it back from server.serverPort().
  QTcpServer server;
  // expected is the full header value the client must send. With user kesp and password pw:geheim
  // it is "Basic " plus the base64 of "kesp:pw:geheim"; the colon inside the password is simply
  // part of the encoded string.
  QByteArray expected;
  // authorised counts requests that passed the credential check; challenged counts 407 answers.
  int authorised = 0, challenged = 0;
  Proxy(const QByteArray& user, const QByteArray& pw) {
    expected = "Basic " + (user + ':' + pw).toBase64();
    server.listen(QHostAddress::LocalHost, 0);
    connect(&server, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* c = server.nextPendingConnection()) Handle(c);
    });
  }
  // Collects bytes until the header ends. A wrong or missing credential gets a 407 and the
  // connection waits for the next request; a correct one is forwarded to the target as a plain GET
  // and the reply is piped back.
  void Handle(QTcpSocket* c) {
    // head lives on the heap so that every readyRead call of this connection adds to the same
    // buffer.
    auto* head = new QByteArray;
    connect(c, &QTcpSocket::disconnected, c, &QObject::deleteLater);
    connect(c, &QTcpSocket::readyRead, c, [this, c, head] {
      *head += c->readAll();
      const qsizetype end = head->indexOf("\r\n\r\n");
      // An incomplete header waits for the next readyRead.
      if (end < 0) return;
      const QList<QByteArray> lines = head->left(end).split('\n');
      QByteArray auth;
      for (const QByteArray& l : lines)
        if (l.toLower().startsWith("proxy-authorization:")) auth = l.mid(20).trimmed();
      if (auth != expected) {
        ++challenged;
        c->write("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"test\"\r\n"
                 "Content-Length: 0\r\n\r\n");
        // Clearing the buffer lets the client send its next request, with credentials, on the same
        // connection.
        head->clear();
        return;
      }
      ++authorised;
      // A request sent to a proxy has the form "METHOD absolute-URL VERSION", so req[1] holds the
      // full target URL.
      const QList<QByteArray> req = lines[0].trimmed().split(' ');
      const QUrl target(QString::fromLatin1(req[1]));
      // up is a child of c, so it goes away when the client socket is deleted.
      auto* up = new QTcpSocket(c);
      up->connectToHost(target.host(), quint16(target.port()));
      // Removing the scheme and authority leaves the path and query for the request to the origin
      // server.
      const QByteArray path = target.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
      // Connection: close makes the server close after its reply, which triggers the disconnected
      // handler below.
      up->write("GET " + path + " HTTP/1.1\r\nHost: " + target.host().toLatin1() + "\r\nConnection: close\r\n\r\n");
      connect(up, &QTcpSocket::readyRead, c, [c, up] { c->write(up->readAll()); });
      connect(up, &QTcpSocket::disconnected, c, [c, up] {
        // Leftover upstream bytes are flushed before the client side is closed, so the end of the
        // reply is not lost.
        c->write(up->readAll());
        c->disconnectFromHost();
      });
      delete head;
    });
  }
};

TEST(UpdateServer, ThroughAProxyWithBasicAuthentication) {
  test::UpdateSite site;
  WriteFile(site.release + QStringLiteral("/p.txt"), "through the proxy", kNew);
  test::UpdateServer server(site.root);
  // The password contains a colon, which Basic encoding must carry unchanged. The test also checks
  // that the password never appears in the log.
  Proxy proxy("kesp", "pw:geheim");
  CapturingUserIO io;
  ScopedUI ui(&io);
  auto e = site.Engine(server.Url());
  e->Conn.UseProxy = true;
  // The spaces around the address test that the proxy host is trimmed before use.
  e->Conn.Proxy = QStringLiteral(" 127.0.0.1 ");
  e->Conn.ProxyPort = QString::number(proxy.server.serverPort());
  e->Conn.Authentication = true;
  e->Conn.ProxyUser = QStringLiteral("kesp");
  e->Conn.ProxyPassword = QStringLiteral("pw:geheim");
  ASSERT_TRUE(e->Search());
  EXPECT_EQ(e->RunUpdate(), TUpdateEngine::Outcome::Complete);
  EXPECT_EQ(ReadAll(site.base + QStringLiteral("/p.txt")), "through the proxy");
  // Search and RunUpdate together must send at least three requests through the proxy with
  // accepted credentials.
  EXPECT_GE(proxy.authorised, 3);
  const QByteArray log = ReadAll(site.tmp.path() + QStringLiteral("/update.log"));
  EXPECT_TRUE(log.contains("ProxyPassword=*****"));
  EXPECT_FALSE(log.contains("geheim")) << "password logged";
  // A port that is no number: error shown, request without proxy.
  e->Conn.ProxyPort = QStringLiteral("80a");
  // "80a" is no port number; Search still succeeds because the request goes straight to the
  // server, which is reachable without the proxy.
  EXPECT_TRUE(e->Search());
  ASSERT_FALSE(io.messages.empty());
  // rfind starting at position 0 works as a prefix test: the last message must begin with this
  // text and a carriage return.
  EXPECT_EQ(io.messages.back().text.rfind("Proxyeinstellungen fehlerhaft\r", 0), 0u);
}

}  // namespace
}  // namespace kesp

namespace kesp {
namespace {

// TLS in front of kesp-updateserver: accepts https and passes the bytes on.
class TlsFront : public QObject {
 public:
  // QSslServer runs the TLS handshake with the configured certificate and key before a connection
  // is handed out.
  QSslServer server;
  // The port of the plain HTTP server that decrypted bytes are passed on to.
  int upstreamPort;
  TlsFront(const QSslConfiguration& conf, int upstream) : upstreamPort(upstream) {
    server.setSslConfiguration(conf);
    server.listen(QHostAddress::LocalHost, 0);
    // pendingConnectionAvailable is used because QSslServer emits it once the handshake of a
    // connection is done.
    connect(&server, &QTcpServer::pendingConnectionAvailable, this, [this] {
      while (QTcpSocket* c = server.nextPendingConnection()) {
        auto* up = new QTcpSocket(c);
        up->connectToHost(QHostAddress::LocalHost, quint16(upstreamPort));
        // Bytes are relayed in both directions; TLS ends at this socket, and the upstream link is
        // plain TCP.
        connect(c, &QTcpSocket::readyRead, up, [c, up] { up->write(c->readAll()); });
        connect(up, &QTcpSocket::readyRead, c, [c, up] { c->write(up->readAll()); });
        // Remaining upstream bytes are written before the client side is closed, so the tail of
        // the reply reaches the client.
        connect(up, &QTcpSocket::disconnected, c, [c, up] {
          c->write(up->readAll());
          c->disconnectFromHost();
        });
        connect(c, &QTcpSocket::disconnected, c, &QObject::deleteLater);
      }
    });
  }
};

TEST(UpdateServer, HttpsWorksAndCertificateErrorsAreNeverIgnored) {
  test::UpdateSite site;
  const QString cert = site.tmp.path() + QStringLiteral("/cert.pem"), key = site.tmp.path() + QStringLiteral("/key.pem");
  QProcess openssl;
  openssl.setStandardOutputFile(QProcess::nullDevice());
  openssl.setStandardErrorFile(QProcess::nullDevice());
  openssl.start(QStringLiteral("openssl"),
                                   {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                                    QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), key,
                                    QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("2"),
                                    QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                                    QStringLiteral("subjectAltName=IP:127.0.0.1")});
  const bool made = openssl.waitForFinished(30000) && openssl.exitCode() == 0;
  // The test is skipped when openssl is not available or Qt has no TLS support.
  if (!made || !QSslSocket::supportsSsl()) GTEST_SKIP() << "no openssl here";
  WriteFile(site.release + QStringLiteral("/s.txt"), "secure", kNew);
  test::UpdateServer server(site.root);
  QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
  const QList<QSslCertificate> certs = QSslCertificate::fromPath(cert);
  ASSERT_EQ(certs.size(), 1);
  QFile kf(key);
  ASSERT_TRUE(kf.open(QIODevice::ReadOnly));
  conf.setLocalCertificate(certs[0]);
  conf.setPrivateKey(QSslKey(&kf, QSsl::Rsa));
  TlsFront front(conf, server.Port());
  CapturingUserIO io;
  ScopedUI ui(&io);
  auto e = site.Engine(QStringLiteral("https://127.0.0.1:%1/scripts/UpdateServer.dll").arg(front.server.serverPort()));
  // ConnectionProtected reports true for an https URL even before any connection is made.
  EXPECT_TRUE(e->ConnectionProtected());
  // A certificate nobody vouches for: refused.
  EXPECT_FALSE(e->Search());
  EXPECT_FALSE(QFileInfo::exists(site.base + QStringLiteral("/s.txt")));
  EXPECT_TRUE(ReadAll(site.tmp.path() + QStringLiteral("/update.log")).contains("SSL"));
  // Once the certificate is trusted, the same server works.
  QSslConfiguration client = QSslConfiguration::defaultConfiguration();
  // The earlier default is kept so it can be put back; otherwise the trusted test certificate
  // would leak into later tests.
  const QSslConfiguration saved = client;
  client.addCaCertificate(certs[0]);
  // The engine picks up the process-wide default TLS configuration, so adding the CA there is what
  // makes the second Search succeed.
  QSslConfiguration::setDefaultConfiguration(client);
  ASSERT_TRUE(e->Search());
  EXPECT_EQ(e->RunUpdate(), TUpdateEngine::Outcome::Complete);
  QSslConfiguration::setDefaultConfiguration(saved);
  EXPECT_EQ(ReadAll(site.base + QStringLiteral("/s.txt")), "secure");
}

}  // namespace
}  // namespace kesp
