/*
 * Creates a Firebird database file by writing CREATE DATABASE plus the built-in schema to a
 * temporary script and running isql on it. It can then switch off forced writes with gfix and hand
 * the file to the firebird group. RunTool and Fail turn the failure of any step into an EKespError
 * naming the path, and a half-made database is removed.
 */
#include "reprint/dbcreate.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>

#include "common/errors.h"
#include "common/tempfile.h"

// Kept outside the namespace because Q_INIT_RESOURCE must be used at global scope.
static void InitSchemaResources() { Q_INIT_RESOURCE(reprintsql); }

namespace kesp {

namespace {

// Doubles each single quote and wraps the text in quotes: it's becomes 'it''s'.
QString SqlLiteral(QString s) {
  s.replace(QLatin1Char('\''), QStringLiteral("''"));
  return QLatin1Char('\'') + s + QLatin1Char('\'');
}

[[noreturn]] void Fail(const QString& path, const QString& why) {
  throw EKespError(QStringLiteral("Die Datenbank %1 kann nicht angelegt werden:\n%2")
                       .arg(path, why.trimmed())
                       .toStdString());
}

}  // namespace

QString SchemaScript(TDatabaseKind kind) {
  InitSchemaResources();
  QFile f(kind == TDatabaseKind::Master ? QStringLiteral(":/kesp/sql/master.sql")
                                        : QStringLiteral(":/kesp/sql/client.sql"));
  // An unreadable resource gives an empty string, which CreateDatabase reports as a missing
  // schema.
  if (!f.open(QIODevice::ReadOnly)) return QString();
  return QString::fromUtf8(f.readAll());
}

namespace {

// Runs a Firebird tool on file; when it fails, the half-made file is removed
// and the tool's output becomes the error message.
void RunTool(const QString& file, const QString& program, const QStringList& args) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(program, args);
  const bool started = p.waitForStarted(30000);
  if (started) {
    // Closing stdin lets a tool that reads input see its end instead of waiting.
    p.closeWriteChannel();
    p.waitForFinished(300000);
  }
  const QString output = QString::fromLocal8Bit(p.readAll());
  if (!started || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    QFile::remove(file);
    // A program that never started has no output, so the process's errorString is shown instead.
    Fail(file, output.isEmpty() ? p.errorString() : output);
  }
}

}  // namespace

QString IsqlProgram() {
  // The first name found on PATH wins, in this order.
  for (const char* name : {"isql-fb", "isql-fb3", "isql"}) {
    const QString p = QStandardPaths::findExecutable(QLatin1String(name));
    if (!p.isEmpty()) return p;
  }
  return QString();
}

void CreateDatabase(const QString& path, TDatabaseKind kind, const TDbCreateOptions& options) {
  // Made absolute so the existence check, the script, the tools and the removal on failure all
  // name the same file.
  const QString file = QFileInfo(path).absoluteFilePath();
  if (QFileInfo::exists(file)) Fail(file, QStringLiteral("Die Datei existiert bereits."));
  const QString isql = IsqlProgram();
  if (isql.isEmpty()) Fail(file, QStringLiteral("Das Programm isql-fb wurde nicht gefunden."));
  const QString schema = SchemaScript(kind);
  if (schema.isEmpty()) Fail(file, QStringLiteral("Das Datenbankschema fehlt im Programm."));

  // arg with two strings fills %1 and %2 in one pass, so a "%" in the path is not read as a
  // placeholder; %3 then takes pageSize.
  QString script = QStringLiteral("set sql dialect 3;\ncreate database %1 user %2 page_size %3 "
                                  "default character set ISO8859_1;\n")
                       .arg(SqlLiteral(file), SqlLiteral(options.user))
                       .arg(options.pageSize);
  script += schema;

  const QString scriptFile = QString::fromStdString(MakeTempFile(".sql"));
  {
    QFile f(scriptFile);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) Fail(file, f.errorString());
    // Written as UTF-8 to match isql's "-ch UTF8" option.
    f.write(script.toUtf8());
  }
  // The temporary script is removed on both the failure and the success path.
  try {
    RunTool(file, isql, {QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("-ch"),
                         QStringLiteral("UTF8"), QStringLiteral("-i"), scriptFile});
  } catch (...) {
    QFile::remove(scriptFile);
    throw;
  }
  QFile::remove(scriptFile);
  if (!options.forcedWrites) {
    const QString gfix = QStandardPaths::findExecutable(QStringLiteral("gfix"));
    // The database already exists at this point, so a missing gfix also removes it.
    if (gfix.isEmpty()) {
      QFile::remove(file);
      Fail(file, QStringLiteral("Das Programm gfix wurde nicht gefunden."));
    }
    RunTool(file, gfix, {QStringLiteral("-write"), QStringLiteral("async"), QStringLiteral("-user"),
                         options.user, file});
  }
  if (options.serverAccess) GrantServerAccess(file);
}

bool GrantServerAccess(const QString& path, QString* why) {
  const QByteArray native = QFile::encodeName(path);
  const struct passwd* pw = getpwnam("firebird");
  const struct group* gr = getgrnam("firebird");
  auto fail = [&](const QString& text) {
    if (why) *why = text;
    return false;
  };
  if (!gr) return fail(QStringLiteral("Die Gruppe firebird fehlt."));
  // Only root may change the owner; others keep it (-1) and may only set a group they belong to.
  // As root, a missing firebird user also keeps the owner.
  if (geteuid() == 0) {
    if (::chown(native.constData(), pw ? pw->pw_uid : static_cast<uid_t>(-1), gr->gr_gid) != 0)
      return fail(QString::fromLocal8Bit(std::strerror(errno)));
  } else if (::chown(native.constData(), static_cast<uid_t>(-1), gr->gr_gid) != 0) {
    return fail(QString::fromLocal8Bit(std::strerror(errno)));
  }
  // 0660: read and write for owner and group, nothing for others.
  if (::chmod(native.constData(), S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP) != 0)
    return fail(QString::fromLocal8Bit(std::strerror(errno)));
  return true;
}

}  // namespace kesp
