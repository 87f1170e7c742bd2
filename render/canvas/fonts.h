#pragma once
// Fonts of the canvas layer: face-name mapping, the installed check and the
// design metrics every canvas measures text with.
//
// The documents name Windows fonts. Debian's metric-compatible fonts stand in:
//   Arial -> Liberation Sans, Times New Roman -> Liberation Serif,
//   Courier New -> Liberation Mono, Arial Narrow -> Liberation Sans Narrow,
//   Tahoma -> Wine's Tahoma (loaded from Wine's font folder at first use,
//   because fontconfig does not know that folder); Helvetica, Times and
//   Courier as Arial, Times New Roman and Courier New.
// The metafile player and recorder (render/emf) use the same mapping.
// All functions need a QGuiApplication.
#include <QFont>
#include <QRawFont>
#include <QString>
#include <QVector>
#include <memory>
#include <unordered_map>

namespace kesp {

// Loads the fonts that fontconfig does not see (Wine's Tahoma). Runs once;
// every function below calls it.
void EnsureCanvasFonts();
// The folder Tahoma was loaded from, empty when none was found.
QString WineFontFolder();

// The family that stands in for a face name (case-insensitive, trimmed);
// names without a stand-in come back trimmed.
QString MapFontFamily(const QString& faceName);

// The Windows face a stand-in family stands for (Liberation Sans -> Arial,
// ...), for metafiles that name fonts as Windows does; other names come back
// trimmed.
QString WindowsFaceName(const QString& family);

// True when the face (or its stand-in) is installed; case-insensitive.
bool IsFontInstalled(const QString& faceName);

// The design metrics of one face, for measuring and drawing. One instance per
// (family, weight, italic) and thread; never freed before the thread ends.
class TKFontFace {
 public:
  // faceName as the documents give it; weight 100..900.
  static const TKFontFace& Get(const QString& faceName, int weight, bool italic);

  QString family() const { return fFamily; }
  int weight() const { return fWeight; }
  bool italic() const { return fItalic; }

  // Font design units. winAscent + winDescent is the Windows cell height.
  double unitsPerEm = 2048;
  double winAscent = 1854;
  double winDescent = 434;
  double lineGap = 67;          // external leading
  double avgCharWidth = 900;
  double maxAdvance = 2048;
  double underlinePosition = -217;  // below the baseline when negative
  double underlineThickness = 150;
  double strikeoutPosition = 530;
  double strikeoutSize = 102;

  // The em height in logical units for a LOGFONT height (< 0 em, > 0 cell);
  // 0 gives defaultEm.
  double EmForHeight(int lfHeight, double defaultEm) const;

  // Glyph indexes and advances (design units, no kerning) of text.
  void Layout(const QString& text, QVector<quint32>* glyphs, QVector<double>* advances) const;
  // Sum of the advances of text, design units.
  double Advance(const QString& text) const;

  // The face at a pixel size for drawing (cached, unhinted).
  QRawFont RawFont(double pixelSize) const;
  // A QFont of this face at a point size (for devices that record text).
  QFont MakeQFont(double pointSize) const;

  TKFontFace(const QString& family, int weight, bool italic);

 private:
  QString fFamily;
  int fWeight;
  bool fItalic;
  QRawFont fRef;  // at unitsPerEm pixels: advances come out in design units
  static constexpr int kFast = 0x250;
  quint32 fFastGlyph[kFast];
  double fFastAdvance[kFast];
  mutable std::unordered_map<int, QRawFont> fSized;
};

}  // namespace kesp
