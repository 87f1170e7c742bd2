/*
 * Gathers the process's start parameters and serves named-parameter lookups from them. The list
 * holds the command-line arguments first, then the lines of the [STARTPARAMS] section of a
 * settings file. One process-wide instance lives in a mutex-guarded static slot: Instance builds
 * it on first use, and Init replaces it. Construction reads the settings file and then applies
 * TEMP. Because ApplyTemp goes through NamedParam, "TEMP" is always among RequestedParams. Lookups
 * lock the instance's own mutex, record the normalised name asked for, and return the text after
 * the first entry that starts with "/NAME:".
 */
#include "common/appparams.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <memory>

#include "common/cp1252.h"

namespace kesp {

namespace {

constexpr int kMaxValueLength = 255;

// A function-local static, so the slot exists from its first call regardless of static
// initialisation order.
std::unique_ptr<TApplicationParamList>& Slot() {
  static std::unique_ptr<TApplicationParamList> instance;
  return instance;
}

QMutex& SlotMutex() {
  static QMutex m;
  return m;
}

// The file is normally written in the system's 8-bit code page; UTF-8 is
// taken when the bytes are valid UTF-8.
QString DecodeIni(const QByteArray& bytes) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(bytes);
  // Pure ASCII is valid UTF-8 and takes this path; only a byte sequence that fails UTF-8 decoding
  // falls back to code page 1252.
  if (!utf8.hasError()) return text;
  return Cp1252ToQString(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

}  // namespace

TApplicationParamList::TApplicationParamList(const QStringList& arguments, const QString& iniPath)
    : fEntries(arguments), fArgumentCount(static_cast<int>(arguments.size())) {
  ReadIniSection(iniPath);
  ApplyTemp();
}

TApplicationParamList& TApplicationParamList::Instance() {
  QMutexLocker lock(&SlotMutex());
  auto& slot = Slot();
  if (!slot) {
    QStringList args;
    QString program;
    // Without an application object, both the arguments and the program path stay empty, so no
    // settings file is read.
    if (QCoreApplication::instance()) {
      args = QCoreApplication::arguments();
      program = QCoreApplication::applicationFilePath();
      if (args.isEmpty()) args << program; else args[0] = program;
    }
    slot = std::make_unique<TApplicationParamList>(args, program.isEmpty() ? QString() : IniPathFor(program));
  }
  return *slot;
}

TApplicationParamList& TApplicationParamList::Init(const QStringList& arguments,
                                                   const QString& iniPath) {
  QMutexLocker lock(&SlotMutex());
  Slot() = std::make_unique<TApplicationParamList>(arguments, iniPath);
  return *Slot();
}

QString TApplicationParamList::IniPathFor(const QString& programPath) {
  const QFileInfo fi(programPath);
  QString base = fi.fileName();
  const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
  // dot > 0 keeps a name that only begins with a dot whole. For example, "/opt/kesp.bin" gives
  // stem "/opt/kesp", and "/opt/kesp" gives the same stem.
  if (dot > 0) base.truncate(dot);
  const QString stem = fi.path() + QLatin1Char('/') + base;
  const QString upper = stem + QStringLiteral(".INI");
  if (!QFileInfo::exists(upper) && QFileInfo::exists(stem + QStringLiteral(".ini")))
    return stem + QStringLiteral(".ini");
  return upper;
}

void TApplicationParamList::ReadIniSection(const QString& iniPath) {
  if (iniPath.isEmpty()) return;
  QFile f(iniPath);
  if (!f.exists() || !f.open(QIODevice::ReadOnly)) return;
  const QString text = DecodeIni(f.readAll());
  bool inSection = false;
  for (QString line : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
    // A header is recognised only when '[' is the line's first character. Each header switches the
    // section on or off, so lines before the first header are skipped and several [STARTPARAMS]
    // sections all contribute.
    if (line.startsWith(QLatin1Char('['))) {
      inSection = line.trimmed().toUpper() == QLatin1String("[STARTPARAMS]");
      continue;
    }
    if (!inSection) continue;
    line = line.trimmed();
    if (!line.isEmpty()) fEntries << line;
  }
}

QString TApplicationParamList::ExpandEnvironment(const QString& text) {
  // [^%]+ needs at least one character, so "%%" is never a reference and stays as it is.
  static const QRegularExpression ref(QStringLiteral("%([^%]+)%"));
  QString out;
  qsizetype pos = 0;
  auto it = ref.globalMatch(text);
  while (it.hasNext()) {
    const auto m = it.next();
    // pos trails the end of the previous match, so the text between references is copied
    // unchanged. For example, "%HOME%/t" with HOME=/h gives "/h/t".
    out += text.mid(pos, m.capturedStart() - pos);
    const QByteArray name = m.captured(1).toLocal8Bit();
    if (qEnvironmentVariableIsSet(name.constData()))
      out += qEnvironmentVariable(name.constData());
    else
      out += m.captured(0);
    pos = m.capturedEnd();
  }
  out += text.mid(pos);
  return out;
}

void TApplicationParamList::ApplyTemp() {
  QString temp = NamedParam(QStringLiteral("TEMP")).trimmed();
  if (temp.isEmpty()) return;
  // Only one outer pair of quotes is dropped, and only when the value both starts and ends with
  // one.
  if (temp.size() >= 2 && temp.startsWith(QLatin1Char('"')) && temp.endsWith(QLatin1Char('"')))
    temp = temp.mid(1, temp.size() - 2);
  if (temp.contains(QLatin1Char('%'))) temp = ExpandEnvironment(temp);
  // If the folder cannot be created, TEMP, TMP and TMPDIR keep their old values.
  if (temp.isEmpty() || !QDir().mkpath(temp)) return;
  const QByteArray native = QFile::encodeName(QDir::cleanPath(temp));
  qputenv("TEMP", native);
  qputenv("TMP", native);
  // The temporary folder of this platform's programs and of MakeTempFile.
  qputenv("TMPDIR", native);
}

QStringList TApplicationParamList::Entries() const {
  QMutexLocker lock(&fMutex);
  return fEntries;
}

QString TApplicationParamList::Argument(int i) const {
  QMutexLocker lock(&fMutex);
  // Entries past fArgumentCount come from the settings file and are not arguments. For example,
  // with {prog, "/X:1"} plus one settings line, Entries has 3 items but Argument(2) is empty.
  return (i >= 0 && i < fArgumentCount) ? fEntries.at(i) : QString();
}

QString TApplicationParamList::NormaliseName(const QString& name) {
  QString n = name.toUpper().trimmed();
  qsizetype i = 0;
  while (i < n.size() && (n[i] == QLatin1Char(' ') || n[i] == QLatin1Char('-') ||
                          n[i] == QLatin1Char('/') || n[i] == QLatin1Char('\\')))
    ++i;
  n.remove(0, i);
  n.remove(QLatin1Char(':'));
  n.remove(QLatin1Char('='));
  return n;
}

QString TApplicationParamList::NamedParam(const QString& name) {
  QMutexLocker lock(&fMutex);
  const QString normalised = NormaliseName(name);
  if (!fRequested.contains(normalised)) fRequested << normalised;
  // The key is built from name as given; only the record in fRequested uses the normalised form.
  const QString key = QLatin1Char('/') + name + QLatin1Char(':');
  for (const QString& entry : fEntries) {
    // The key must open the entry: an entry that merely contains it
    // somewhere ("C:\x/USER:y") is not this parameter.
    if (entry.startsWith(key, Qt::CaseInsensitive)) return entry.mid(key.size(), kMaxValueLength);
  }
  return QString();
}

int TApplicationParamList::NamedParamInt(const QString& name) {
  const QString v = NamedParam(name).trimmed();
  bool ok = false;
  const int n = v.toInt(&ok, 10);
  // "12 " gives 12, while "abc", "0x10" and an empty value give -1; a stored "-1" cannot be told
  // apart from a missing value.
  return ok ? n : -1;
}

QStringList TApplicationParamList::RequestedParams() const {
  QMutexLocker lock(&fMutex);
  QStringList sorted = fRequested;
  sorted.sort();
  return sorted;
}

// Goes through Instance, so the first call builds the process-wide list.
QString NamedParam(const QString& name) { return TApplicationParamList::Instance().NamedParam(name); }

int NamedParamInt(const QString& name) { return TApplicationParamList::Instance().NamedParamInt(name); }

}  // namespace kesp
