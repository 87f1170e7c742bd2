/*
 * Supports the reprint database tests. A gtest environment registered during static initialization
 * creates the Qt application before any test and destroys it afterwards, because the SQL driver
 * plugins need one. Temporary folders get permissions that let the server account reach database
 * files made in them by the embedded engine, and those files are created without forced writes.
 * The password lookup and the port probe let the server test skip or fail with a stated reason.
 */
#include "fbtestutil.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileDevice>
#include <gtest/gtest.h>

#include "reprint/dbcreate.h"

namespace kesp::test {

namespace {

// The SQL driver plugins need an application object.
class QtAppEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // The application is created only when none exists yet, so a test main that makes its own is
    // left alone.
    if (!QCoreApplication::instance()) {
      // These are static because QCoreApplication keeps a reference to argc and uses argv for its
      // whole lifetime.
      static int argc = 1;
      static char name[] = "test_reprintdb";
      static char* argv[] = {name, nullptr};
      app_ = std::make_unique<QCoreApplication>(argc, argv);
    }
  }
  // Before the exit handlers: Qt's own globals are gone by then.
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QCoreApplication> app_;
};

// Registration happens during static initialization, before any test runs; gtest takes ownership
// of the environment object.
[[maybe_unused]] ::testing::Environment* const kQtEnv =
    ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);

}  // namespace

TTempDbFolder::TTempDbFolder() {
  // Permissions are changed only for a valid directory. QTemporaryDir creates it readable by the
  // owner alone, so without this the server account could not reach the files inside.
  if (fDir.isValid())
    QFile::setPermissions(fDir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                          QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                          QFileDevice::ExeOther);
}

namespace {
TDbCreateOptions TestDbOptions() {
  TDbCreateOptions o;
  o.forcedWrites = false;  // throwaway databases: no waiting for the disk
  return o;
}
}  // namespace

QString TTempDbFolder::NewClientDb(const QString& fileName) {
  const QString p = Path(fileName);
  CreateClientDatabase(p, TestDbOptions());
  return p;
}

QString TTempDbFolder::NewMasterDb(const QString& fileName) {
  const QString p = Path(fileName);
  CreateMasterDatabase(p, TestDbOptions());
  return p;
}

QString ServerPassword() {
  // The environment variables take precedence over the file; the first non-empty one in this order
  // is used.
  for (const char* var : {"KESP_FB_PASSWORD", "ISC_PASSWORD"}) {
    const QString v = qEnvironmentVariable(var);
    if (!v.isEmpty()) return v;
  }
  QFile f(QStringLiteral("/etc/firebird/3.0/SYSDBA.password"));
  if (!f.open(QIODevice::ReadOnly)) return QString();
  for (const QByteArray& raw : f.readAll().split('\n')) {
    const QByteArray line = raw.trimmed();
    if (!line.startsWith("ISC_PASSWORD=")) continue;
    // ISC_PASSWORD= is 13 characters long, so mid(13) keeps only the value.
    QByteArray v = line.mid(13).trimmed();
    // Matching quotes around the value, either single or double, are removed: "abc" becomes abc. A
    // lone or mismatched quote is kept.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
      v = v.mid(1, v.size() - 2);
    // Only the first ISC_PASSWORD= line is used.
    return QString::fromLocal8Bit(v);
  }
  return QString();
}

bool ServerReachable() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(3050);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

QByteArray TestBlob(qint32 key) {
  // The blob holds the key as text, then four zero bytes and two non-ASCII bytes, so a copy that
  // stops at a zero byte or converts the bytes as text will not compare equal.
  return QByteArray("KESP-DOC-") + QByteArray::number(key) + QByteArray(4, '\0') + QByteArray("\xff\x01", 2);
}

}  // namespace kesp::test
