/*
 * Picks a UI font family and applies it, with an antialiasing strategy, to a window and its child
 * widgets. ChooseUiFont tries the given name, then the FONT and $FONT parameters, then the menu
 * font, then fixed fallbacks. ApplyUiFont resolves the quality and walks the widget tree.
 */
#include "reprint/ui/uifont.h"

#include <QApplication>
#include <QFontDatabase>
#include <QWidget>

#include "common/appparams.h"

namespace kesp {

QString ChooseUiFont(const QString& name, TApplicationParamList& args, const QStringList& installed,
                     const QString& menuFont) {
  QString candidate = name;
  if (candidate.isEmpty()) candidate = args.NamedParam(QStringLiteral("FONT")).trimmed();
  if (candidate.isEmpty()) candidate = args.NamedParam(QStringLiteral("$FONT")).trimmed();
  const QStringList order = {candidate, menuFont, QStringLiteral("Segoe UI"), QStringLiteral("Tahoma"),
                             QStringLiteral("MS Sans Serif"), QStringLiteral("Arial")};
  // The first candidate that matches an installed family case-insensitively wins, and the
  // installed spelling is returned: "segoe ui" yields "Segoe UI". If nothing matches, the result
  // is empty.
  for (const QString& f : order) {
    if (f.isEmpty()) continue;
    for (const QString& i : installed)
      if (i.compare(f, Qt::CaseInsensitive) == 0) return i;
  }
  return QString();
}

// Quality 3 disables antialiasing and 4 or 5 prefer it. Any other value, including the fallback 2,
// keeps Qt's default.
QFont::StyleStrategy QualityStrategy(int quality) {
  switch (quality) {
    case 3: return QFont::NoAntialias;
    case 4:
    case 5: return QFont::PreferAntialias;
    default: return QFont::PreferDefault;
  }
}

namespace {

void ApplyTo(QWidget* w, const QString& family, QFont::StyleStrategy strategy, bool isRoot) {
  // Only the root and widgets with an explicitly set font are changed; the others inherit through
  // Qt's font propagation. Families containing Courier keep their family but still get the
  // strategy.
  if (isRoot || w->testAttribute(Qt::WA_SetFont)) {
    QFont f = w->font();
    if (!f.family().toUpper().contains(QLatin1String("COURIER"))) f.setFamily(family);
    f.setStyleStrategy(strategy);
    w->setFont(f);
  }
  for (QObject* child : w->children())
    if (auto* cw = qobject_cast<QWidget*>(child)) ApplyTo(cw, family, strategy, false);
}

}  // namespace

void ApplyUiFont(QWidget* form, const QString& name, int quality, TApplicationParamList& args) {
  if (!form) return;
  // Read like the other font parameters; Qt's fonts carry no character set.
  args.NamedParamInt(QStringLiteral("$FONTCHARSET"));
  if (quality < 0) quality = args.NamedParamInt(QStringLiteral("$FONTQUALITY"));
  const QString family = ChooseUiFont(name, args, QFontDatabase::families(),
                                      QApplication::font("QMenu").family());
  // With no installed candidate, the form keeps its fonts unchanged.
  if (family.isEmpty()) return;
  if (quality < 0) quality = 2;
  ApplyTo(form, family, QualityStrategy(quality), true);
}

void ApplyUiFont(QWidget* form, const QString& name, int quality) {
  ApplyUiFont(form, name, quality, TApplicationParamList::Instance());
}

}  // namespace kesp
