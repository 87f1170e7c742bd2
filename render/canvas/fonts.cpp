/*
 * Loads Wine's Tahoma files once per process and snapshots the installed font families, maps
 * Windows face names to the Liberation families and back, and builds TKFontFace objects that
 * measure text in font design units. Get keeps one face per thread for each family, weight and
 * italic. A face sizes its reference QRawFont to unitsPerEm pixels, reads Windows-style metrics
 * from the OS/2, hhea and post tables, and fills a glyph and advance table for code units below
 * kFast. Layout and Advance measure from that table, and RawFont hands out sized copies for
 * drawing.
 */
#include "render/canvas/fonts.h"

#include <QDir>
#include <QFontDatabase>
#include <QSet>
#include <QtEndian>
#include <cmath>
#include <iterator>
#include <mutex>

namespace kesp {

namespace {

// Lower-case face name and the family that is drawn for it.
struct FontMapEntry {
  const char* face;
  const char* family;
};

// Windows faces first: the reverse lookup (WindowsFaceName) takes the first
// face of a family.
constexpr FontMapEntry kFontMap[] = {
    {"arial", "Liberation Sans"},
    {"times new roman", "Liberation Serif"},
    {"courier new", "Liberation Mono"},
    {"arial narrow", "Liberation Sans Narrow"},
    {"tahoma", "Tahoma"},
    {"helvetica", "Liberation Sans"},
    {"times", "Liberation Serif"},
    {"courier", "Liberation Mono"},
};

// The Windows face names with their spelling (the map holds them lower case).
constexpr const char* kWindowsFaces[] = {"Arial", "Times New Roman", "Courier New", "Arial Narrow",
                                         "Tahoma"};

// Folders where Debian's fonts-wine puts the Windows core fonts.
constexpr const char* kWineFontFolders[] = {
    "/usr/share/wine/fonts",
    "/usr/lib/wine/fonts",
    "/usr/lib/x86_64-linux-gnu/wine/fonts",
};

std::once_flag gFontsOnce;
QString gWineFolder;
std::mutex gFamiliesMutex;
QSet<QString> gFamilies;  // lower case, filled once after loading

// Stops at the first folder where at least one tahoma*.ttf registers. If every file in a folder
// fails, gWineFolder stays empty and the next folder is tried.
void LoadFonts() {
  for (const char* folder : kWineFontFolders) {
    QDir dir(QString::fromLatin1(folder));
    const QStringList files = dir.entryList({QStringLiteral("tahoma*.ttf")}, QDir::Files);
    if (files.isEmpty()) continue;
    for (const QString& f : files) {
      if (QFontDatabase::addApplicationFont(dir.filePath(f)) >= 0) gWineFolder = dir.path();
    }
    if (!gWineFolder.isEmpty()) break;
  }
  std::lock_guard<std::mutex> lock(gFamiliesMutex);
  // Families are listed after registration so that Wine's Tahoma counts as installed.
  for (const QString& f : QFontDatabase::families()) gFamilies.insert(f.toLower());
}

// TrueType tables are big-endian. A read past the table's end gives 0 rather than touching memory.
int ReadS16(const QByteArray& t, int off) {
  if (off + 2 > t.size()) return 0;
  return qFromBigEndian<qint16>(t.constData() + off);
}
int ReadU16(const QByteArray& t, int off) {
  if (off + 2 > t.size()) return 0;
  return qFromBigEndian<quint16>(t.constData() + off);
}

}  // namespace

void EnsureCanvasFonts() { std::call_once(gFontsOnce, LoadFonts); }

QString WineFontFolder() {
  EnsureCanvasFonts();
  return gWineFolder;
}

// Matches exact names after trimming, ignoring case: "ARIAL" gives "Liberation Sans". An unknown
// name comes back trimmed with its case kept: " Verdana " gives "Verdana".
QString MapFontFamily(const QString& faceName) {
  const QString name = faceName.trimmed();
  const QString lower = name.toLower();
  for (const FontMapEntry& e : kFontMap) {
    if (lower == QLatin1String(e.face)) return QString::fromLatin1(e.family);
  }
  return name;
}

QString WindowsFaceName(const QString& family) {
  const QString name = family.trimmed();
  // Only the first five map entries are searched; they line up with kWindowsFaces. So "Liberation
  // Sans" gives "Arial", never "Helvetica".
  for (size_t i = 0; i < std::size(kWindowsFaces); ++i) {
    if (name.compare(QLatin1String(kFontMap[i].family), Qt::CaseInsensitive) == 0)
      return QString::fromLatin1(kWindowsFaces[i]);
  }
  return name;
}

bool IsFontInstalled(const QString& faceName) {
  EnsureCanvasFonts();
  // An empty or blank face maps to an empty family and counts as not installed.
  const QString family = MapFontFamily(faceName).toLower();
  if (family.isEmpty()) return false;
  std::lock_guard<std::mutex> lock(gFamiliesMutex);
  return gFamilies.contains(family);
}

// --- TKFontFace ---------------------------------------------------------------

TKFontFace::TKFontFace(const QString& family, int weight, bool italic)
    : fFamily(family), fWeight(weight), fItalic(italic) {
  // The reference face is then re-sized to unitsPerEm pixels, so every metric and advance is in
  // design units.
  QFont f(family);
  f.setPixelSize(2048);
  f.setWeight(QFont::Weight(weight));
  f.setItalic(italic);
  f.setKerning(false);
  f.setHintingPreference(QFont::PreferNoHinting);
  f.setStyleStrategy(QFont::StyleStrategy(QFont::PreferOutline | QFont::NoFontMerging));
  fRef = QRawFont::fromFont(f);
  if (fRef.isValid() && fRef.unitsPerEm() > 0) {
    unitsPerEm = fRef.unitsPerEm();
    fRef.setPixelSize(unitsPerEm);
    const QByteArray os2 = fRef.fontTable("OS/2");
    const QByteArray hhea = fRef.fontTable("hhea");
    const QByteArray post = fRef.fontTable("post");
    // Offsets 2, 26, 28, 74 and 76 are xAvgCharWidth, yStrikeoutSize, yStrikeoutPosition,
    // usWinAscent and usWinDescent; 78 bytes holds all of them.
    if (os2.size() >= 78) {
      avgCharWidth = ReadS16(os2, 2);
      strikeoutSize = ReadS16(os2, 26);
      strikeoutPosition = ReadS16(os2, 28);
      winAscent = ReadU16(os2, 74);
      winDescent = ReadU16(os2, 76);
    } else {
      winAscent = fRef.ascent();
      winDescent = fRef.descent();
      avgCharWidth = fRef.averageCharWidth();
      strikeoutPosition = unitsPerEm * 0.26;
      strikeoutSize = unitsPerEm * 0.05;
    }
    if (hhea.size() >= 12) {
      const double asc = ReadS16(hhea, 4), desc = ReadS16(hhea, 6), gap = ReadS16(hhea, 8);
      // The hhea gap, less however much the Windows cell exceeds the hhea cell (descender
      // negative), floored at 0. With a 67-unit gap: equal cells give 67; a Windows cell 100 units
      // taller gives 0.
      lineGap = std::max(0.0, gap - ((winAscent + winDescent) - (asc - desc)));
      maxAdvance = ReadU16(hhea, 10);
    } else {
      lineGap = fRef.leading();
      maxAdvance = fRef.maxCharWidth();
    }
    if (post.size() >= 12) {
      underlinePosition = ReadS16(post, 8);
      underlineThickness = ReadS16(post, 10);
    }
    // Keeps the cell height positive so EmForHeight never divides by zero.
    if (winAscent + winDescent <= 0) {
      winAscent = unitsPerEm * 0.9;
      winDescent = unitsPerEm * 0.2;
    }
    if (underlineThickness <= 0) underlineThickness = unitsPerEm / 20;
    if (strikeoutSize <= 0) strikeoutSize = underlineThickness;
  }
  // Fast table for the characters the documents use (code page 1252 and a bit more).
  QString all;
  all.resize(kFast);
  for (int i = 0; i < kFast; ++i) all[i] = QChar(i);
  // If the lookup does not give one glyph per character, every fast entry falls back to glyph 0.
  QVector<quint32> g = fRef.isValid() ? fRef.glyphIndexesForString(all) : QVector<quint32>();
  if (g.size() != kFast) g = QVector<quint32>(kFast, 0);
  QVector<QPointF> adv = fRef.isValid()
                             ? fRef.advancesForGlyphIndexes(g, QRawFont::UseDesignMetrics)
                             : QVector<QPointF>();
  for (int i = 0; i < kFast; ++i) {
    fFastGlyph[i] = g[i];
    fFastAdvance[i] = i < adv.size() ? adv[i].x() : 0.0;
  }
}

const TKFontFace& TKFontFace::Get(const QString& faceName, int weight, bool italic) {
  EnsureCanvasFonts();
  // Per-thread cache: faces are never shared between threads. unique_ptr keeps each returned
  // reference valid when the map rehashes.
  thread_local std::unordered_map<std::string, std::unique_ptr<TKFontFace>> faces;
  // A weight of 0 or less means 400; others are clamped to 100..900, so 1000 becomes 900. Key
  // example: "liberation sans|700|n".
  weight = std::clamp(weight <= 0 ? 400 : weight, 100, 900);
  const QString family = MapFontFamily(faceName);
  std::string key = family.toLower().toStdString();
  key += '|';
  key += std::to_string(weight);
  key += italic ? "|i" : "|n";
  auto it = faces.find(key);
  if (it == faces.end()) {
    it = faces.emplace(key, std::make_unique<TKFontFace>(family, weight, italic)).first;
  }
  return *it->second;
}

// Positive heights are cell heights: 100 units with a 2048 em and a 2288-unit cell give an em of
// about 89.5.
double TKFontFace::EmForHeight(int lfHeight, double defaultEm) const {
  if (lfHeight < 0) return -double(lfHeight);
  if (lfHeight > 0) return double(lfHeight) * unitsPerEm / (winAscent + winDescent);
  return defaultEm;
}

void TKFontFace::Layout(const QString& text, QVector<quint32>* glyphs,
                        QVector<double>* advances) const {
  glyphs->clear();
  advances->clear();
  // A single code unit at or above kFast sends the whole string through QRawFont.
  bool fast = true;
  for (QChar c : text) {
    if (c.unicode() >= kFast) {
      fast = false;
      break;
    }
  }
  if (fast) {
    glyphs->reserve(text.size());
    advances->reserve(text.size());
    for (QChar c : text) {
      glyphs->append(fFastGlyph[c.unicode()]);
      advances->append(fFastAdvance[c.unicode()]);
    }
    return;
  }
  // With no usable font, non-fast text gets empty glyph and advance lists.
  if (!fRef.isValid()) return;
  *glyphs = fRef.glyphIndexesForString(text);
  const QVector<QPointF> adv = fRef.advancesForGlyphIndexes(*glyphs, QRawFont::UseDesignMetrics);
  advances->reserve(adv.size());
  for (const QPointF& a : adv) advances->append(a.x());
}

// Sums fast advances while scanning and discards that partial sum once a slow character turns up.
double TKFontFace::Advance(const QString& text) const {
  double sum = 0;
  bool fast = true;
  for (QChar c : text) {
    if (c.unicode() >= kFast) {
      fast = false;
      break;
    }
    sum += fFastAdvance[c.unicode()];
  }
  if (fast) return sum;
  QVector<quint32> g;
  QVector<double> a;
  Layout(text, &g, &a);
  sum = 0;
  for (double v : a) sum += v;
  return sum;
}

QRawFont TKFontFace::RawFont(double pixelSize) const {
  // Keys are in 1/64 pixel, so sizes closer than 1/128 pixel share one entry. The whole cache is
  // dropped once it passes 48 entries.
  const int key = int(std::lround(pixelSize * 64));
  auto it = fSized.find(key);
  if (it != fSized.end()) return it->second;
  if (fSized.size() > 48) fSized.clear();
  QRawFont raw = fRef;
  if (raw.isValid()) raw.setPixelSize(key / 64.0);
  fSized.emplace(key, raw);
  return raw;
}

// Same settings as the reference face but sized in points; a non-positive size becomes 1 point.
QFont TKFontFace::MakeQFont(double pointSize) const {
  QFont f(fFamily);
  f.setPointSizeF(pointSize > 0 ? pointSize : 1);
  f.setWeight(QFont::Weight(fWeight));
  f.setItalic(fItalic);
  f.setKerning(false);
  f.setHintingPreference(QFont::PreferNoHinting);
  f.setStyleStrategy(QFont::StyleStrategy(QFont::PreferOutline | QFont::NoFontMerging));
  return f;
}

}  // namespace kesp
