/*
 * Turns the server's system-operations text into DEL and RUN entries and carries them out as rows
 * of the update engine. ParseSystemLines decodes the bytes and yields TSystemLine records.
 * TUpdateNativeObject::DoAction wraps each subclass's Execute with row state, log entries and the
 * Checked flag; that flag stays set on failure so callers can count the failure. Delete objects
 * resolve their path through ConfinedPath and remove a file or link, or a folder after deleting
 * the files below it. Run objects start a program and either wait, wait with a limit, or only
 * start it.
 */
#include "update/systemops.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QThread>
#include <cerrno>
#include <cstring>

#include "common/cp1252.h"
#include "common/userio.h"
#include "update/pathguard.h"
#include "update/updateengine.h"

namespace kesp {

std::vector<TSystemLine> ParseSystemLines(const QByteArray& data) {
  QString text;
  // A byte order mark selects UTF-8, UTF-16LE or UTF-16BE and is dropped; text without one goes
  // through Cp1252ToQString.
  if (data.startsWith("\xEF\xBB\xBF")) text = QString::fromUtf8(data.mid(3));
  else if (data.startsWith("\xFF\xFE")) text = QStringDecoder(QStringDecoder::Utf16LE)(data.mid(2));
  else if (data.startsWith("\xFE\xFF")) text = QStringDecoder(QStringDecoder::Utf16BE)(data.mid(2));
  else text = Cp1252ToQString(std::string_view(data.constData(), size_t(data.size())));
  std::vector<TSystemLine> out;
  // Accepts CRLF, CR and LF line ends, even mixed.
  for (QString line : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
    // Everything from "#" onward is a comment, even in the middle of a line, so a path cannot
    // contain "#".
    const qsizetype hash = line.indexOf(QLatin1Char('#'));
    if (hash >= 0) line.truncate(hash);
    line = line.trimmed();
    if (line.isEmpty()) continue;
    // The keyword is case-insensitive and must be followed by a space: "del x" is taken, "DELETE
    // x" is dropped. Unknown lines are ignored without notice.
    const QString head = line.left(4).toUpper();
    if (head == QLatin1String("DEL ")) {
      const QString path = line.mid(4).trimmed();
      if (!path.isEmpty()) out.push_back({TSystemLine::Delete, path, 0});
    } else if (head == QLatin1String("RUN ")) {
      QString rest = line.mid(4).trimmed();
      qint64 timeOut = 0;
      const qsizetype blank = rest.indexOf(QLatin1Char(' '));
      // An optional leading number is the time limit in ms. "RUN 5000 setup.sh -q" gives 5000 and
      // "setup.sh -q", and "RUN -1 x" gives -1 (only start). "RUN setup.sh" keeps 0 (wait without
      // limit), and a first word that is not a number stays part of the command.
      if (blank > 0) {
        bool ok = false;
        const qint64 t = rest.left(blank).toLongLong(&ok);
        if (ok) {
          timeOut = t;
          rest = rest.mid(blank + 1).trimmed();
        }
      }
      if (!rest.isEmpty()) out.push_back({TSystemLine::Run, rest, timeOut});
    }
  }
  return out;
}

// The base Execute does nothing and reports failure.
bool TUpdateNativeObject::Execute() { return false; }

bool TUpdateNativeObject::DoAction(int row) {
  fOwner->SetRowState(row, QStringLiteral("In Bearbeitung..."), TUpdateRow::Working);
  fOwner->Pause(30);
  fOwner->Log.WriteLog(QStringLiteral("ActionExecute"), 0, QStringLiteral("START"));
  fOwner->Log.WriteLog(QStringLiteral("ActionExecute"), 0, ActionText());
  bool ok = false;
  try {
    ok = Execute();
    if (ok) {
      fOwner->SetRowState(row, ReadyText, TUpdateRow::Done);
      fOwner->Log.WriteLog(QStringLiteral("ActionExecute"), 0, QStringLiteral("OKAY ") + ActionText());
      // Clearing Checked marks success; callers count the rows still Checked as failed.
      fOwner->Rows[row]->Checked = false;
    } else {
      fOwner->SetRowState(row, ErrorText, TUpdateRow::Error);
      fOwner->Log.WriteLog(QStringLiteral("ActionExecute"), 1, QStringLiteral("FAILED ") + ActionText());
    }
  } catch (const std::exception& e) {
    // Exceptions, such as EPathRefused from the path check, mark the row Abort and keep the
    // message in ErrorText; ok stays false.
    fOwner->SetRowState(row, QStringLiteral("Exception"), TUpdateRow::Abort);
    fOwner->Log.WriteLog(QStringLiteral("ActionExecute"), 1, QStringLiteral("FAILED ") + QString::fromUtf8(e.what()));
    ErrorText = QString::fromUtf8(e.what());
  }
  fOwner->Log.WriteLog(QStringLiteral("ActionExecute"), 0, QStringLiteral("END"));
  fOwner->NotifyRow(row);
  return ok;
}

TUpdateDeleteObject::TUpdateDeleteObject(QString relativePath, TUpdateEngine* owner)
    : TUpdateNativeObject(std::move(relativePath), owner) {
  ReadyText = QStringLiteral("gelöscht");
}

// Throws EPathRefused for paths that would leave the base; IsFile and IsFolder turn that into
// false.
QString TUpdateDeleteObject::Absolute() const { return ConfinedPath(fOwner->BasePath, fText); }

bool TUpdateDeleteObject::IsFile() const {
  try {
    const QFileInfo fi(Absolute());
    // A link counts as a file even if it points to a folder, so it is unlinked, never descended
    // into.
    return fi.isSymLink() || fi.isFile();
  } catch (const std::exception&) {
    return false;
  }
}

bool TUpdateDeleteObject::IsFolder() const {
  try {
    const QFileInfo fi(Absolute());
    return !fi.isSymLink() && fi.isDir();
  } catch (const std::exception&) {
    return false;
  }
}

QString TUpdateDeleteObject::ActionText() const {
  return (IsFolder() ? QStringLiteral("DELETE FOLDER ") : QStringLiteral("DELETE FILE ")) + fText;
}

namespace {

void MakeWritable(const QByteArray& path) {
  struct stat st;
  // lstat keeps links from being followed. Only regular files get the owner write bit added.
  if (::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode)) ::chmod(path.constData(), st.st_mode | S_IWUSR);
}

// Deletes the files in folder and its subfolders; links are removed, never followed.
void DeleteFilesBelow(const QString& folder) {
  // Iterates one level only; the recursion below is done by hand so that linked folders are never
  // entered.
  QDirIterator it(folder, QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot | QDir::AllDirs,
                  QDirIterator::NoIteratorFlags);
  while (it.hasNext()) {
    const QFileInfo fi(it.next());
    const QByteArray p = QFile::encodeName(fi.absoluteFilePath());
    if (fi.isDir() && !fi.isSymLink()) {
      DeleteFilesBelow(fi.absoluteFilePath());
      continue;
    }
    MakeWritable(p);
    ::unlink(p.constData());
  }
}

}  // namespace

bool TUpdateDeleteObject::Execute() {
  const QString path = Absolute();
  const QByteArray p = QFile::encodeName(path);
  struct stat st;
  // A path that does not exist makes the row fail.
  if (::lstat(p.constData(), &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) {
    DeleteFilesBelow(path);
    return ::rmdir(p.constData()) == 0;
  }
  MakeWritable(p);
  return ::unlink(p.constData()) == 0;
}

TUpdateRunObject::TUpdateRunObject(QString command, qint64 timeOut, TUpdateEngine* owner)
    : TUpdateNativeObject(std::move(command), owner), fTimeOut(timeOut) {}

QString TUpdateRunObject::ActionText() const {
  QString s = QStringLiteral("EXECUTE ") + fText;
  // ActionText shows the limit in seconds with a German decimal comma: 2500 gives "(max. 2,5 Sek.
  // - dann Abbruch)".
  if (fTimeOut == 0) s += QStringLiteral(" (Warten)");
  else if (fTimeOut < 0) s += QStringLiteral(" (nur starten)");
  else
    s += QStringLiteral(" (max. %1 Sek. - dann Abbruch)")
             .arg(QLocale(QLocale::German, QLocale::Germany).toString(double(fTimeOut) / 1000.0, 'f', 1));
  return s;
}

QString TUpdateRunObject::ProgramName() const {
  const QStringList parts = QProcess::splitCommand(fText);
  // Only the program's file name is shown: "bin\\tool -x" gives "tool".
  return parts.isEmpty() ? fText : QFileInfo(QString(parts.front()).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
}

bool TUpdateRunObject::Execute() {
  QStringList parts = QProcess::splitCommand(fText);
  if (parts.isEmpty()) {
    ErrorText = QStringLiteral("(2) Kein Programm angegeben");
    return false;
  }
  QString program = parts.takeFirst();
  // A program inside the program folder runs as it is; anything else only
  // when the operator has seen and confirmed the whole command line.
  bool inside = false;
  QString resolved;
  try {
    // The program counts as inside only if it resolves under the base and is an existing file.
    // Otherwise the operator must confirm, and the default answer is No.
    resolved = ConfinedPath(fOwner->BasePath, program);
    inside = QFileInfo(resolved).isFile();
  } catch (const std::exception&) {
    inside = false;
  }
  if (inside) {
    program = resolved;
  } else {
    const std::string question =
        "Der Updateserver möchte ein Programm außerhalb des Programmordners ausführen:\r\r" +
        fText.toStdString() + "\r\rSoll diese Befehlszeile ausgeführt werden?";
    if (Ask(question, MsgButtons::YesNo, MsgResult::No) != MsgResult::Yes) {
      ErrorText = QStringLiteral("Ausführung abgelehnt: Programm liegt nicht im Programmordner");
      fOwner->Log.WriteLog(QStringLiteral("ActionExecute"), 1, ErrorText + QStringLiteral(": ") + fText);
      return false;
    }
  }
  if (fTimeOut < 0) {
    // Only-start mode does not wait; a successful start counts as success.
    if (QProcess::startDetached(program, parts, fOwner->BasePath)) return true;
    ErrorText = QStringLiteral("(%1) %2").arg(ENOENT).arg(QString::fromLocal8Bit(std::strerror(ENOENT)));
    return false;
  }
  QProcess proc;
  proc.setWorkingDirectory(fOwner->BasePath);
  // The child's output goes straight to this process's stdout and stderr.
  proc.setProcessChannelMode(QProcess::ForwardedChannels);
  proc.start(program, parts);
  if (!proc.waitForStarted(10000)) {
    ErrorText = QStringLiteral("(%1) %2").arg(ENOENT).arg(proc.errorString());
    return false;
  }
  QElapsedTimer clock;
  clock.start();
  // Polls every 100 ms so the interface stays responsive. When the limit passes, the process is
  // killed and given up to 5 s to end.
  while (!proc.waitForFinished(100)) {
    UI().ProcessEvents();
    if (fTimeOut > 0 && clock.elapsed() > fTimeOut) {
      proc.kill();
      proc.waitForFinished(5000);
      ErrorText = QStringLiteral("(%1) %2").arg(ETIMEDOUT).arg(QString::fromLocal8Bit(std::strerror(ETIMEDOUT)));
      return false;
    }
    if (proc.state() == QProcess::NotRunning) break;
  }
  // The exit status is not consulted: a process that has finished counts as success.
  return true;
}

}  // namespace kesp
