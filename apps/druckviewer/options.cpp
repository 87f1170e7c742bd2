/*
 * Reads the viewer's command line with QCommandLineParser into a TViewerOptions and returns either
 * the options or a German error text, without printing or exiting. Each numeric option goes
 * through IntIn, which checks it against a range. The first positional argument that is not a
 * /NAME: start parameter becomes the file.
 */
#include "apps/druckviewer/options.h"

#include <QCommandLineParser>
#include <QRegularExpression>

#include "common/cmdlineerror.h"

namespace kesp {

namespace {

// Parses as 64-bit before checking the bounds, so a value past the int range, e.g. 3000000000 for
// --page, fails the range test instead of wrapping; surrounding blanks are allowed.
std::optional<int> IntIn(const QString& text, int min, int max) {
  bool ok = false;
  const qlonglong v = text.trimmed().toLongLong(&ok);
  if (!ok || v < min || v > max) return std::nullopt;
  return int(v);
}

}  // namespace

std::variant<TViewerOptions, QString> ParseViewerOptions(const QStringList& args) {
  QCommandLineParser parser;
  const QCommandLineOption shot(QStringLiteral("screenshot"), QString(), QStringLiteral("bild"));
  const QCommandLineOption size(QStringLiteral("size"), QString(), QStringLiteral("BxH"));
  const QCommandLineOption page(QStringLiteral("page"), QString(), QStringLiteral("n"));
  const QCommandLineOption zoom(QStringLiteral("zoom"), QString(), QStringLiteral("z"));
  parser.addOptions({shot, zoom, size, page});
  // A program name is put in front because QCommandLineParser treats the first element as the
  // program.
  if (!parser.parse(QStringList{QStringLiteral("druckviewer")} + args)) return GermanCommandLineError(parser);

  TViewerOptions o;
  if (parser.isSet(size)) {
    const QString v = parser.value(size);
    // Only a lower-case x splits: "800x600" gives 800 and 600, while "800" or "8x6x4" does not
    // have two parts and fails, as does 0 or a side above kMaxViewerWindowSide.
    const QStringList wh = v.split(QLatin1Char('x'));
    const auto w = wh.size() == 2 ? IntIn(wh[0], 1, kMaxViewerWindowSide) : std::nullopt;
    const auto h = wh.size() == 2 ? IntIn(wh[1], 1, kMaxViewerWindowSide) : std::nullopt;
    if (!w || !h)
      return QStringLiteral("--size erwartet BREITExHÖHE in Pixeln, je 1 bis %1: %2").arg(kMaxViewerWindowSide).arg(v);
    o.size = QSize(*w, *h);
  }
  if (parser.isSet(page)) {
    const QString v = parser.value(page);
    o.page = IntIn(v, 1, INT_MAX);
    if (!o.page) return QStringLiteral("--page erwartet eine Seitennummer ab 1: %1").arg(v);
  }
  if (parser.isSet(zoom)) {
    const QString v = parser.value(zoom);
    // The range is -5 to kMaxViewerZoomOption, and 0 is rejected just below, so -3 and 150 pass
    // and 0 does not.
    o.zoom = IntIn(v, -5, kMaxViewerZoomOption);
    if (!o.zoom || *o.zoom == 0)
      return QStringLiteral("--zoom erwartet Prozent (1 bis %1) oder -1 bis -5: %2").arg(kMaxViewerZoomOption).arg(v);
  }
  if (parser.isSet(shot)) {
    o.screenshot = parser.value(shot);
    if (o.screenshot.isEmpty()) return QStringLiteral("--screenshot erwartet einen Dateinamen");
  }
  // The slash must be followed directly by letters and a colon: "/TSSOCKET:abc" is skipped,
  // "/tmp/a.bwa" is taken as the file.
  static const QRegularExpression named(QStringLiteral("^/[A-Za-z]+:"));
  for (const QString& a : parser.positionalArguments()) {
    if (a.contains(named)) continue;  // a named start parameter
    o.file = a;
    break;
  }
  return o;
}

}  // namespace kesp
