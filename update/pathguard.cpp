/*
 * Maps a server-supplied relative path onto the program folder and refuses any that could end up
 * elsewhere. ConfinedPath first checks the text itself. It then asks IsInsideBase whether the
 * parent folder, with symbolic links in its existing part resolved, still lies under the canonical
 * base. ResolveExisting does that resolution for paths whose tail does not exist yet.
 */
#include "update/pathguard.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace kesp {

namespace {

[[noreturn]] void Refuse(const QString& relative, const char* why) {
  throw EPathRefused("Pfad \"" + relative.toStdString() + "\" wird abgelehnt: " + why);
}

// The canonical form of path: the longest existing prefix resolved, the rest
// appended unchanged.
QString ResolveExisting(const QString& path) {
  // Walks up one component at a time. For "/b/new/sub/f" where only "/b" exists, the tail becomes
  // f, sub, new, and the result is canonical "/b" plus "/new/sub/f".
  QString head = QDir::cleanPath(path);
  QStringList tail;
  while (!head.isEmpty()) {
    const QFileInfo fi(head);
    if (fi.exists() || fi.isSymLink()) {
      QString canon = fi.canonicalFilePath();
      // A dangling link gives an empty result, which IsInsideBase treats as outside.
      if (canon.isEmpty()) return {};  // dangling link
      for (auto it = tail.crbegin(); it != tail.crend(); ++it) canon += QLatin1Char('/') + *it;
      return canon;
    }
    const qsizetype slash = head.lastIndexOf(QLatin1Char('/'));
    // A path without any slash cannot be resolved and yields empty.
    if (slash < 0) break;
    tail.push_back(head.mid(slash + 1));
    head = slash == 0 ? QStringLiteral("/") : head.left(slash);
    // When nothing but the root exists, the tail is returned as written, below "/".
    if (head == QLatin1String("/")) {
      QString canon;
      for (auto it = tail.crbegin(); it != tail.crend(); ++it) canon += QLatin1Char('/') + *it;
      return canon;
    }
  }
  return {};
}

}  // namespace

bool IsInsideBase(const QString& base, const QString& path) {
  const QString b = QFileInfo(base).canonicalFilePath();
  if (b.isEmpty()) return false;
  const QString p = ResolveExisting(path);
  if (p.isEmpty()) return false;
  // The separator is added so that "/opt/app2" does not count as inside "/opt/app".
  return p == b || p.startsWith(b.endsWith(QLatin1Char('/')) ? b : b + QLatin1Char('/'));
}

QString ConfinedPath(const QString& base, const QString& relative, bool allowBase) {
  QString rel = relative.trimmed();
  for (QChar c : rel)
    if (c.unicode() < 32 || c.unicode() == 127) Refuse(relative, "Steuerzeichen im Namen");
  // Server paths may use backslashes: "bin\\x.so" becomes "bin/x.so".
  rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (rel.startsWith(QLatin1Char('/'))) Refuse(relative, "absoluter Pfad");
  // Rejects "C:..." at the start; a colon anywhere in a later part is refused inside the loop.
  if (rel.size() >= 2 && rel[1] == QLatin1Char(':')) Refuse(relative, "Laufwerksangabe");
  QStringList parts;
  for (const QString& part : rel.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    if (part == QLatin1String("..")) Refuse(relative, "\"..\" führt aus dem Programmordner");
    if (part == QLatin1String(".")) continue;
    if (part.contains(QLatin1Char(':'))) Refuse(relative, "Laufwerksangabe");
    parts.push_back(part);
  }
  // "", "." or "///" leave no parts and are allowed only as the base itself.
  if (parts.isEmpty() && !allowBase) Refuse(relative, "kein Dateiname");
  QString b = base;
  while (b.size() > 1 && b.endsWith(QLatin1Char('/'))) b.chop(1);
  const QString path = parts.isEmpty() ? b : b + QLatin1Char('/') + parts.join(QLatin1Char('/'));
  // The folder that will hold the entry must resolve inside base; the entry
  // itself may be a link (it is replaced or removed, never followed).
  const QString parent = parts.isEmpty() ? b : QFileInfo(path).path();
  if (!IsInsideBase(b, parent)) Refuse(relative, "symbolische Verknüpfung führt aus dem Programmordner");
  return path;
}

}  // namespace kesp
