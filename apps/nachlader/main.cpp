// nachlader: the external updater of our programs. "nachlader doit {ID}
// [/FONT:"name"] [--ini FILE]" reads the per-update record
// "Software\KESP Software\Update\{ID}", waits for the program (by process id)
// to end, moves the parked files into place (rename in the same folder, so
// each file changes at once), restarts the program with its arguments and
// logs what it did into the update's log file. A second start while one runs
// does nothing.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/settings.h"

namespace {

// Path of the update's log file; it stays empty until the update record has been read, so messages
// before that go only to stderr.
QString gLogFile;

// Each line goes to stderr and, once gLogFile is set, is appended to that file; the file is opened
// and closed per call, so every line is closed on disk right after it is written. The timestamp
// appears twice: as a prefix and as the first tab-separated field.
void Log(int level, const QString& text) {
  const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss,zzz"));
  const QString line = now + QLatin1Char(' ') +
                       QStringLiteral("%1 \t%2 \t%3 \t%4 \n").arg(now, QStringLiteral("Nachlader")).arg(level).arg(text);
  std::fputs(line.toUtf8().constData(), stderr);
  if (gLogFile.isEmpty()) return;
  QFile f(gLogFile);
  if (f.open(QIODevice::WriteOnly | QIODevice::Append)) f.write(line.toUtf8());
}

// Signal 0 only probes whether the pid exists. A pid of 0 or less counts as ended, so a missing or
// unparsable this_processID (toLongLong gives 0) means no waiting at all.
bool ProcessAlive(qint64 pid) {
  if (pid <= 0) return false;
  if (::kill(pid_t(pid), 0) == 0) {
    // A zombie has ended as far as its files are concerned.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
      const QByteArray s = stat.readAll();
      // The state letter is taken after the last ')' and one space, because the name in
      // parentheses may itself hold spaces or ')'; for "1234 (my prog) Z 1 ..." s[close + 2] is
      // 'Z'.
      const qsizetype close = s.lastIndexOf(')');
      if (close > 0 && close + 2 < s.size() && (s[close + 2] == 'Z' || s[close + 2] == 'X')) return false;
    }
    return true;
  }
  // EPERM means the process exists but may not be signalled by this user, so it still counts as
  // alive; any other error means it has ended.
  return errno == EPERM;
}

// "program "arg1" "arg2"": the program path, then each argument in double quotes.
QStringList SplitRunApp(const QString& line) {
  QStringList out;
  QString rest = line.trimmed();
  // A quoted program path ends at the next quote, and without a closing quote the rest of the line
  // is the path; "\"/opt/a b/prog\" \"-x\" \"y z\"" gives /opt/a b/prog, -x and y z.
  if (rest.startsWith(QLatin1Char('"'))) {
    const qsizetype end = rest.indexOf(QLatin1Char('"'), 1);
    out << rest.mid(1, end < 0 ? -1 : end - 1);
    rest = end < 0 ? QString() : rest.mid(end + 1);
  } else {
    // An unquoted path runs up to the first space followed by a quote, so it may contain spaces:
    // /opt/prog "-x" gives /opt/prog and leaves "-x" for the loop.
    const qsizetype q = rest.indexOf(QStringLiteral(" \""));
    out << (q < 0 ? rest : rest.left(q)).trimmed();
    rest = q < 0 ? QString() : rest.mid(q);
  }
  rest = rest.trimmed();
  // Only quoted arguments are taken; parsing stops at the first unquoted text, and an unclosed
  // quote makes the rest of the line one last argument.
  while (rest.startsWith(QLatin1Char('"'))) {
    const qsizetype end = rest.indexOf(QLatin1Char('"'), 1);
    if (end < 0) {
      out << rest.mid(1);
      break;
    }
    out << rest.mid(1, end - 1);
    rest = rest.mid(end + 1).trimmed();
  }
  return out;
}

// Moves source over dest; across file systems through a new file next to dest.
bool MoveInto(const QString& source, const QString& dest) {
  const QByteArray s = QFile::encodeName(source), d = QFile::encodeName(dest);
  // Within one file system rename replaces dest in a single step, so a reader sees either the old
  // file or the new one.
  if (::rename(s.constData(), d.constData()) == 0) return true;
  // Only a cross-device error falls back to copying; any other failure returns false and leaves
  // errno for the caller's message.
  if (errno != EXDEV) return false;
  // The copy goes to a name next to dest so that the final rename is again within dest's file
  // system. A leftover from an earlier attempt is removed first because QFile::copy refuses to
  // overwrite.
  const QString tmp = dest + QStringLiteral(".nachlader-tmp");
  QFile::remove(tmp);
  if (!QFile::copy(source, tmp)) return false;
  // The copy gets fresh permissions and times, so the source's permissions and modification time
  // are set on it.
  QFile(tmp).setPermissions(QFileInfo(source).permissions());
  const QDateTime m = QFileInfo(source).lastModified();
  {
    QFile t(tmp);
    if (t.open(QIODevice::ReadWrite)) t.setFileTime(m, QFileDevice::FileModificationTime);
  }
  if (::rename(QFile::encodeName(tmp).constData(), d.constData()) != 0) {
    QFile::remove(tmp);
    return false;
  }
  // The source is deleted only after dest has been replaced; if deleting fails the move still
  // counts as done.
  QFile::remove(source);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStringList args = app.arguments();
  args.removeFirst();
  constexpr const char* kUsage = "Aufruf: nachlader doit {UPDATE-ID} [/FONT:\"Name\"] [--ini DATEI]\n";
  if (args.size() == 1 && (args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h"))) {
    std::fputs(kUsage, stdout);
    std::fputs("Ersetzt nach dem Ende des aufrufenden Programms dessen Dateien durch die geladenen\n"
               "(der Auftrag steht im Abschnitt Update\\{UPDATE-ID} der Einstellungen).\n",
               stdout);
    return 0;
  }
  QString ini;
  QString id;
  bool doit = false;
  // Options may come in any order; /FONT: is accepted and ignored, and the first other word
  // becomes the id, later ones are dropped.
  for (int i = 0; i < args.size(); ++i) {
    if (args[i] == QLatin1String("doit")) doit = true;
    else if (args[i] == QLatin1String("--ini") && i + 1 < args.size()) ini = args[++i];
    else if (args[i].startsWith(QLatin1String("/FONT:"), Qt::CaseInsensitive)) continue;
    else if (id.isEmpty()) id = args[i];
  }
  // The id becomes part of the section "Update\{ID}", so it must start with '{' and contain no
  // slash or backslash.
  if (!doit || id.isEmpty() || !id.startsWith(QLatin1Char('{')) || id.contains(QLatin1Char('/')) ||
      id.contains(QLatin1Char('\\'))) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  // One at a time.
  const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  // One lock file per user id, in the runtime folder or else the temp folder. LOCK_NB makes flock
  // fail at once while another instance holds the lock; the descriptor is never closed, so the
  // lock lasts until this process ends. A second start exits with 0.
  const QString lockPath = (runtime.isEmpty() ? QDir::tempPath() : runtime) +
                           QStringLiteral("/kesp-nachlader-%1.lock").arg(::getuid());
  const int lockFd = ::open(QFile::encodeName(lockPath).constData(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
  if (lockFd < 0 || ::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
    std::fputs("nachlader läuft bereits.\n", stderr);
    return 0;
  }

  const QString key = QStringLiteral("Software\\KESP Software");
  std::unique_ptr<kesp::TRegistrySettings> settings =
      ini.isEmpty() ? std::make_unique<kesp::TRegistrySettings>(key)
                    : std::make_unique<kesp::TRegistrySettings>(key, ini);
  const QString sec = QStringLiteral("Update\\") + id;
  // The log file is read before anything else so that even the "no job" message lands in the
  // update's log.
  gLogFile = settings->ReadString(sec, QStringLiteral("this_logfile"), QString()).trimmed();
  const int count = settings->ReadInteger(sec, QStringLiteral("count"), 0);
  // A missing or zero count means there is no job; this exits with 2, the same code as a usage
  // error.
  if (count <= 0) {
    Log(1, QStringLiteral("Kein Auftrag ") + id + QStringLiteral(" gefunden"));
    return 2;
  }
  const qint64 pid = settings->ReadString(sec, QStringLiteral("this_processID"), QString()).toLongLong();
  Log(0, QStringLiteral("START NACHLADER ") + id + QStringLiteral(", %1 Dateien, warte auf Prozess %2").arg(count).arg(pid));
  while (ProcessAlive(pid)) QThread::msleep(100);
  Log(0, QStringLiteral("Prozess %1 beendet").arg(pid));

  int failed = 0;
  // Entries are numbered from 1 to count, as "1_Source", "1_Dest", "2_Source" and so on.
  for (int n = 1; n <= count; ++n) {
    const QString source = settings->ReadString(sec, QStringLiteral("%1_Source").arg(n), QString());
    const QString dest = settings->ReadString(sec, QStringLiteral("%1_Dest").arg(n), QString());
    // Only files parked next to their destination by the update client.
    const bool sane = !source.isEmpty() && !dest.isEmpty() && QFileInfo(source).path() == QFileInfo(dest).path() &&
                      QFileInfo(source).fileName().startsWith(QLatin1Char('.') + QFileInfo(dest).fileName() +
                                                              QStringLiteral(".nachlader-"));
    // The entry is sane only if the source lies in dest's folder and is named "." + dest's name +
    // ".nachlader-"; for dest /opt/x/prog, /opt/x/.prog.nachlader-1 passes. Other entries are
    // logged as invalid and never moved.
    bool ok = false;
    // Up to 50 tries 100 ms apart, about 5 s in all, cover a destination that is still briefly in
    // use after the program ended.
    for (int attempt = 0; sane && attempt < 50 && !ok; ++attempt) {
      ok = MoveInto(source, dest);
      if (!ok) QThread::msleep(100);
    }
    if (ok) {
      Log(0, QStringLiteral("MOVE %1 -> %2 okay").arg(source, dest));
    } else {
      // A failed entry does not stop the loop; the remaining files are still moved.
      ++failed;
      Log(1, QStringLiteral("MOVE %1 -> %2 fehlgeschlagen%3")
                 .arg(source, dest, sane ? QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno))
                                         : QStringLiteral(": ungültiger Eintrag")));
    }
  }
  // The restart happens even when some moves failed; an empty runApp skips it.
  const QStringList run = SplitRunApp(settings->ReadString(sec, QStringLiteral("runApp"), QString()));
  if (!run.isEmpty() && !run.front().isEmpty()) {
    // startDetached lets the restarted program keep running after nachlader exits.
    const bool started = QProcess::startDetached(run.front(), run.mid(1));
    Log(started ? 0 : 1, (started ? QStringLiteral("Neustart ") : QStringLiteral("Neustart fehlgeschlagen ")) + run.join(QLatin1Char(' ')));
  }
  // The section is erased only when every file moved, so an incomplete update keeps its record and
  // a further call with the same id finds it again.
  if (failed == 0) settings->EraseSection(sec);
  settings->Sync();
  Log(failed ? 1 : 0, failed ? QStringLiteral("ENDE NACHLADER unvollständig") : QStringLiteral("ENDE NACHLADER okay"));
  // Exit codes: 0 for done or already running, 2 for a usage error or no job, 3 when files were
  // left unmoved.
  return failed ? 3 : 0;
}
