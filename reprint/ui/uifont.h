#pragma once
// The user-interface font of the reprint windows, chosen from the start
// parameters FONT / $FONT / $FONTQUALITY / $FONTCHARSET and what is installed.
#include <QFont>
#include <QString>
#include <QStringList>

class QWidget;

namespace kesp {

class TApplicationParamList;

// The first installed of: name (when empty the trimmed FONT, then $FONT
// parameter), the system menu font, "Segoe UI", "Tahoma", "MS Sans Serif",
// "Arial". Empty when none of them is installed. Families compare without
// regard to case.
QString ChooseUiFont(const QString& name, TApplicationParamList& args, const QStringList& installed,
                     const QString& menuFont);

// Font quality number (0 default, 1 draft, 2 proof, 3 not antialiased,
// 4 antialiased, 5 ClearType) as a Qt style strategy.
QFont::StyleStrategy QualityStrategy(int quality);

// Gives form and every child with a font of its own the chosen family (fonts
// whose name holds "COURIER" keep theirs) and the quality; children that
// take their parent's font follow by themselves. quality < 0 takes
// $FONTQUALITY, and 2 when that is missing too. The character set
// ($FONTCHARSET, default 1) has no counterpart in Qt's Unicode fonts and is
// only read. Nothing changes when no candidate is installed.
void ApplyUiFont(QWidget* form, const QString& name, int quality);
void ApplyUiFont(QWidget* form, const QString& name, int quality, TApplicationParamList& args);

}  // namespace kesp
