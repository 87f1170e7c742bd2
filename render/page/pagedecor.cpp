/*
 * Draws a page's decorations: the page number and footer stamps, the watermark texts and the
 * on-screen diagnostic overlay, each switched by the current draw settings. The watermark colour
 * is a grey made lighter or darker in the integer HLS space of ColorRGBToHLS and ColorHLSToRGB,
 * where each component runs 0..240. DrawWatermarkText shrinks a bold rotated font until its
 * rotated box fits the target and clips to the text's outline. It then fills the box with an alpha
 * blend on screen or with a pattern otherwise, and puts back the canvas state it changed.
 */
#include "render/page/pagedecor.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <algorithm>
#include <cmath>

#include "common/cp1252.h"
#include "printjob/component.h"
#include "printjob/druckjob.h"
#include "render/canvas/canvas.h"
#include "render/page/canvashelpers.h"
#include "render/page/drawcontext.h"
#include "render/page/drawsettings.h"
#include "render/page/renderlinks.h"
#include "render/page/rounding.h"

namespace kesp {

namespace {

// Scale shared by hue, lightness and saturation, while RGB channels run 0..255.
constexpr int HLSMAX = 240;
constexpr int RGBMAX = 255;
// The hue given to greys, whose saturation is 0: two thirds of the scale, that is 160.
constexpr int UNDEFINED = HLSMAX * 2 / 3;

// Gives one channel from the two HLS intermediates after wrapping hue once into range. The value
// ramps from n1 to n2 over the first sixth, stays n2 up to half, ramps back until two thirds, then
// stays n1.
int HueToRGB(int n1, int n2, int hue) {
  if (hue < 0) hue += HLSMAX;
  if (hue > HLSMAX) hue -= HLSMAX;
  // Adding HLSMAX/12 rounds the division. With n1=0 and n2=240, hue 20 gives (240*20+20)/40 = 120,
  // halfway up the ramp.
  if (hue < HLSMAX / 6) return n1 + (((n2 - n1) * hue + HLSMAX / 12) / (HLSMAX / 6));
  if (hue < HLSMAX / 2) return n2;
  if (hue < HLSMAX * 2 / 3)
    return n1 + (((n2 - n1) * ((HLSMAX * 2 / 3) - hue) + HLSMAX / 12) / (HLSMAX / 6));
  return n1;
}

// Text with a rotated Tahoma, clear brush, in a colour; the canvas font,
// text colour and brush are as before afterwards.
void DrawRotated(TKCanvas& canvas, int x, int y, const QString& text, int height, int escapement,
                 TColor color) {
  const TKFont font = canvas.Font();
  const TColor textColor = canvas.TextColor();
  const TKBrush brush = canvas.Brush();
  TKFont f;
  f.name = QStringLiteral("Tahoma");
  f.height = height;
  f.weight = gdi::FW_NORMAL;
  f.escapement = escapement;
  f.orientation = escapement;
  f.color = color;
  canvas.SetFont(f);
  SetBrushStyle(canvas, TKBrushStyle::bsClear);
  canvas.TextOut(x, y, text);
  canvas.SetFont(font);
  canvas.SetTextColor(textColor);
  canvas.SetBrush(brush);
}

// Printer and metafile canvases both count as not the screen, which decides the page number stamp,
// the overlay and the alpha blend.
bool ScreenCanvas(const TKCanvas& c) { return !c.IsPrinterCanvas() && !c.IsMetafileCanvas(); }

}  // namespace

void ColorRGBToHLS(TColor c, int& hue, int& lightness, int& saturation) {
  const int r = gdi::GetRValue(c), g = gdi::GetGValue(c), b = gdi::GetBValue(c);
  const int cMax = std::max({r, g, b}), cMin = std::min({r, g, b});
  // Lightness is the rounded mean of the largest and smallest channel on the 0..240 scale. For
  // r=g=b=128 it is (256*240+255)/510 = 120.
  lightness = ((cMax + cMin) * HLSMAX + RGBMAX) / (2 * RGBMAX);
  // Equal channels make a grey with no saturation and the fixed UNDEFINED hue, which also keeps
  // diff away from 0 in the divisions below.
  if (cMax == cMin) {
    saturation = 0;
    hue = UNDEFINED;
    return;
  }
  const int sum = cMax + cMin, diff = cMax - cMin;
  // The spread is divided by the sum of max and min below half lightness, and by that sum's
  // distance from 510 above it, each rounded.
  if (lightness <= HLSMAX / 2) saturation = (diff * HLSMAX + sum / 2) / sum;
  else saturation = (diff * HLSMAX + (2 * RGBMAX - sum) / 2) / (2 * RGBMAX - sum);
  // rd, gd and bd give how far each channel lies below the maximum, in sixths of the hue circle
  // (0..40), rounded.
  const int rd = ((cMax - r) * (HLSMAX / 6) + diff / 2) / diff;
  const int gd = ((cMax - g) * (HLSMAX / 6) + diff / 2) / diff;
  const int bd = ((cMax - b) * (HLSMAX / 6) + diff / 2) / diff;
  // The hue starts in the sector of the largest channel (0, 80 or 160) and is shifted by the other
  // two channels. Ties go to red, then green. Pure red 255,0,0 gives gd = bd = 40 and hue 0.
  if (r == cMax) hue = bd - gd;
  else if (g == cMax) hue = HLSMAX / 3 + rd - bd;
  else hue = 2 * HLSMAX / 3 + gd - rd;
  // A red-led colour with more blue than green gives bd < gd and a negative hue, which is wrapped
  // here.
  if (hue < 0) hue += HLSMAX;
  if (hue > HLSMAX) hue -= HLSMAX;
}

TColor ColorHLSToRGB(int hue, int lightness, int saturation) {
  // Greys convert straight from lightness: lightness 120 gives 120*255/240 = 127 on each channel.
  if (saturation == 0) {
    const int v = lightness * RGBMAX / HLSMAX;
    return gdi::RGB(v, v, v);
  }
  // m2 is the upper and m1 the lower channel value on the 0..240 scale, with the formula chosen by
  // the lightness half.
  const int m2 = lightness <= HLSMAX / 2
                     ? (lightness * (HLSMAX + saturation) + HLSMAX / 2) / HLSMAX
                     : lightness + saturation - ((lightness * saturation) + HLSMAX / 2) / HLSMAX;
  const int m1 = 2 * lightness - m2;
  // Each channel is scaled to 0..255 with rounding and then clamped.
  auto ch = [&](int h) {
    return std::clamp((HueToRGB(m1, m2, h) * RGBMAX + HLSMAX / 2) / HLSMAX, 0, 255);
  };
  // Red, green and blue sample the hue a third of the circle apart, and HueToRGB wraps the shifted
  // hues.
  return gdi::RGB(ch(hue + HLSMAX / 3), ch(hue), ch(hue - HLSMAX / 3));
}

TColor WatermarkColor(int lightness) {
  // The lightness setting is in hundredths and is clamped to -1..1, so 100 or more moves lightness
  // all the way to 240 and -100 or less all the way to 0.
  const double f = std::clamp(lightness / 100.0, -1.0, 1.0);
  // Zero keeps the plain grey without a round trip through HLS.
  if (f == 0) return gdi::clGray;
  int h = 0, l = 0, s = 0;
  ColorRGBToHLS(gdi::clGray, h, l, s);
  // Lightness moves that fraction of the way toward 240 or toward 0. With l=120, a setting of 50
  // gives 120+Round(120*0.5) = 180.
  if (f > 0) l = std::min(HLSMAX, l + Round((HLSMAX - l) * f));
  else if (f < 0) l = std::max(0, l - Round(l * -f));
  return ColorHLSToRGB(h, l, s);
}

void DrawStamps(TPage& page, TKCanvas& canvas) {
  TDruckJob* job = page.DruckJob();
  if (!job) return;
  // The page number stamp is drawn on screen only, but the footer below is drawn on every canvas.
  if (job->DrawPageNummerInternal() && ScreenCanvas(canvas))
    DrawRotated(canvas, 20, 180, QStringLiteral("Seite %1").arg(page.Seite()), 65, 250,
                gdi::clSilver);
  if (job->DrawLeftFooter()) {
    const QFileInfo file(QString::fromStdString(job->Filename()));
    const TPage* first = page.DokumentPage();
    // Names the file's folder and file name, then the page name of the page DokumentPage returns,
    // or this page's own name when it returns null.
    const QString name = file.dir().dirName() + QLatin1Char('\\') + file.fileName().trimmed() +
                         QLatin1Char(' ') +
                         Cp1252ToQString(first ? first->PageName() : page.PageName());
    // Gives the document page of the document's pages, then the page's number of the job's page
    // count.
    const QString text = QStringLiteral("%1 - S%2/%3 [%4/%5]")
                             .arg(name)
                             .arg(page.DocumentSeite())
                             .arg(page.DocumentGesamtPages())
                             .arg(page.Seite())
                             .arg(job->AnzahlSeiten());
    const TExtendedInfo& e = CurrentDrawSettings().ExtendedInfo;
    // The footer baseline lies e.bottom units above the page's bottom edge.
    DrawRotated(canvas, e.left, Sum(page.FullPageHeight(), -static_cast<long long>(e.bottom)), text, e.FontHeight,
                e.Rotation * 10, e.Color);
  }
}

void DrawWatermarkText(TKCanvas& canvas, const std::string& text1252, const std::string& face1252,
                       const TKRect& target, int angle, TColor color) {
  // Metafile canvases and empty texts get no watermark.
  if (canvas.IsMetafileCanvas() || text1252.empty()) return;
  const TDrawSettings& s = CurrentDrawSettings();
  const QString text = Cp1252ToQString(text1252);
  // wmSimple 1 draws plain black text at a fixed place. wmLeft and wmTop are millimetres times 10
  // in page units, and wmSize 10 gives a height of Round(95) = 95.
  if (s.wmSimple == 1) {
    TCanvasObjectsSaver saved(canvas);
    TKFont f;
    f.name = Cp1252ToQString(s.wmFontName);
    f.height = Round(s.wmSize * 9.5);
    f.color = gdi::clBlack;
    canvas.SetFont(f);
    SetBrushStyle(canvas, TKBrushStyle::bsClear);
    canvas.TextOut(s.wmLeft * 10, s.wmTop * 10, text);
    return;
  }
  const bool printer = canvas.IsPrinterCanvas();
  const TKFont oldFont = canvas.Font();
  const TKBrush oldBrush = canvas.Brush();
  const TColor oldText = canvas.TextColor(), oldBk = canvas.BkColor();
  const int oldBkMode = canvas.BkMode(), oldFill = canvas.PolyFillMode();
  // Character extra is 0 while measuring and drawing the path, and the old value is put back at
  // the end.
  const int oldExtra = canvas.SetTextCharacterExtra(0);
  // On a printer the watermark is always black, and its shade comes from the pattern fill below.
  if (printer) color = gdi::clBlack;

  // The largest height (from 800, by 0.8) whose rotated extent fits the target.
  const double a = angle * M_PI / 180.0;
  const double cs = std::cos(-a), sn = std::sin(-a);
  QPoint corners[4];
  int minX = 0, minY = 0, maxX = 0, maxY = 0;
  TKFont f;
  f.name = Cp1252ToQString(face1252);
  f.weight = gdi::FW_BOLD;
  f.escapement = angle * 10;
  f.orientation = angle * 10;
  f.color = color;
  f.height = 800;
  // Runs at most 1001 tries, each cutting the height by a fifth: 800, 640, 512, 410 and so on. If
  // nothing fits, the box of the last try measured is used.
  for (int tries = 0; tries < 1001; ++tries) {
    canvas.SetFont(f);
    const QSize ext = canvas.GetTextExtent(text);
    const QPoint pts[4] = {{0, 0}, {ext.width(), 0}, {0, ext.height()}, {ext.width(), ext.height()}};
    for (int i = 0; i < 4; ++i)
      corners[i] = QPoint(Round(cs * pts[i].x() - sn * pts[i].y()), Round(sn * pts[i].x() + cs * pts[i].y()));
    minX = maxX = corners[0].x();
    minY = maxY = corners[0].y();
    for (const QPoint& p : corners) {
      minX = std::min(minX, p.x());
      maxX = std::max(maxX, p.x());
      minY = std::min(minY, p.y());
      maxY = std::max(maxY, p.y());
    }
    // The fit test is strict and done in 64 bits, so wide targets cannot overflow the subtraction.
    if (static_cast<long long>(maxX) - minX < static_cast<long long>(target.right) - target.left &&
        static_cast<long long>(maxY) - minY < static_cast<long long>(target.bottom) - target.top)
      break;
    f.height = Round(f.height * 0.8);
  }
  // centre the box on the target
  const int dx = Sum((static_cast<long long>(target.left) + target.right) / 2, -((minX + maxX) / 2));
  const int dy = Sum((static_cast<long long>(target.top) + target.bottom) / 2, -((minY + maxY) / 2));
  const TKRect box{Sum(minX, dx), Sum(minY, dy), Sum(maxX, dx), Sum(maxY, dy)};
  const QPoint origin = corners[0] + QPoint(dx, dy);

  canvas.SetBkMode(gdi::TRANSPARENT);
  canvas.SetPolyFillMode(gdi::WINDING);
  // The text is drawn only as a path whose outline becomes the clip region, so the fills below
  // show only inside the glyphs.
  canvas.BeginPath();
  canvas.TextOut(origin.x(), origin.y(), text);
  canvas.EndPath();
  canvas.SelectClipPath(gdi::RGN_COPY);

  bool blended = false;
  if (ScreenCanvas(canvas)) {
    QImage fill(100, 100, QImage::Format_RGB32);
    fill.fill(QColor(gdi::GetRValue(color), gdi::GetGValue(color), gdi::GetBValue(color)));
    // Screen canvases blend a solid image of the colour over the box at alpha 80. If the blend
    // fails, the pattern fill below runs instead.
    blended = canvas.AlphaBlend(box, fill, fill.rect(), 80);
  }
  if (!blended) {
    static constexpr std::uint8_t kRaster2[8] = {136, 0, 0, 0, 34, 0, 0, 0};
    static constexpr std::uint8_t kRaster1[8] = {128, 0, 0, 0, 8, 0, 0, 0};
    static constexpr std::uint8_t kScreen[8] = {136, 34, 136, 34, 136, 34, 136, 34};
    // The table depends on the canvas kind and on Raster2, and each row is inverted (255 minus the
    // entry) before it becomes the 8x8 brush.
    const std::uint8_t* table = printer ? (s.Raster2 ? kRaster2 : kRaster1) : kScreen;
    std::uint8_t rows[8];
    for (int i = 0; i < 8; ++i) rows[i] = static_cast<std::uint8_t>(255 - table[i]);
    canvas.SetBrush(TKBrush{gdi::clBlack, TKBrushStyle::bsPattern, MonoPattern8x8(rows)});
    canvas.SetTextColor(printer ? gdi::clBlack : color);
    canvas.SetBkColor(gdi::clWhite);
    // With ShadSoftware on a printer, every second pixel in both directions is set, starting on
    // even coordinates, instead of the pattern blit.
    if (s.ShadSoftware && printer) {
      for (int y = box.top + (box.top & 1); y < box.bottom; y += 2)
        for (int x = box.left + (box.left & 1); x < box.right; x += 2) canvas.SetPixel(x, y, gdi::clBlack);
    } else {
      // DPa combines the pattern brush with what is already on the canvas, and the clip path
      // limits it to the glyphs.
      canvas.PatBlt(box.left, box.top, box.width(), box.height(), gdi::DPa);
    }
  }
  canvas.SetBrush(oldBrush);
  canvas.SetFont(oldFont);
  canvas.SetTextColor(oldText);
  canvas.SetBkColor(oldBk);
  canvas.SetBkMode(oldBkMode);
  canvas.SetPolyFillMode(oldFill);
  // Removes the glyph clip so that later drawing is not confined to the text outline.
  canvas.SelectClipRgn(nullptr, gdi::RGN_COPY);
  canvas.SetTextCharacterExtra(oldExtra);
}

void DrawWatermarks(TPage& page, TKCanvas& canvas) {
  TDruckJob* job = page.DruckJob();
  const int w = page.FullPageWidth(), h = page.FullPageHeight();
  TKRect target{0, 0, w, h};
  // Landscape pages tilt the watermark at 35 degrees, and square and portrait pages at 55.
  const int angle = w > h ? 35 : 55;
  const TColor color = WatermarkColor(CurrentDrawSettings().WatermarkLightness);
  const std::string doc(TrimText(page.DokumentPageWatermark()));
  if (!doc.empty()) {
    DrawWatermarkText(canvas, doc, "Tahoma", target, angle, color);
    // After a document watermark, the job's own watermark fits into the target minus its top and
    // left fifth, so the two are not centred on the same point.
    target.left = w / 5;
    target.top = h / 5;
  }
  if (job) {
    const std::string own(TrimText(job->Watermark()));
    if (!own.empty()) DrawWatermarkText(canvas, own, "Tahoma", target, angle, color);
  }
}

void DrawDiagnosticOverlay(TPage& page, TKCanvas& canvas) {
  // Runs on screen only and with the overlay switch on, and the saver puts font, pen and brush
  // back on every return.
  if (!CurrentDrawSettings().DiagnosticOverlay || !ScreenCanvas(canvas)) return;
  TCanvasObjectsSaver saved(canvas);
  TKFont f;
  f.name = QStringLiteral("Courier New");
  f.height = 26;
  f.setBold(true);
  f.color = gdi::clMaroon;
  canvas.SetFont(f);
  SetBrushStyle(canvas, TKBrushStyle::bsClear);
  // One line's advance is the height of a sample with ascenders and descenders.
  const int step = canvas.TextHeight(QStringLiteral("09gGjJ"));
  TPageSheetFacts facts;
  const auto& link = CurrentRenderLinks().SheetFacts;
  // haveFacts is false without a link or when the link returns false, and the sheet lines are then
  // skipped.
  const bool haveFacts = link && link(page, facts);
  int y = 10;
  auto line = [&](const QString& s) {
    canvas.TextOut(10, y, s);
    y += step;
  };
  const std::string& sequence = page.PageBins().SEQUENZNAME;
  if (!sequence.empty()) {
    QString s = Cp1252ToQString(sequence) + QLatin1Char(' ') + QString::fromStdString(facts.sequenceText);
    canvas.TextOut(10, 10, s.trimmed());
    // The sequence line sits at y 10, and the following lines start one step plus 10 below it.
    y = 10 + 10 + step;
  }
  // Form pages show at most the sequence line.
  if (page.IsFormular()) return;
  if (haveFacts) {
    line(facts.trayChange ? QStringLiteral("Schachtwechsel") : QStringLiteral("KEIN Schachtwechsel"));
    // duplexChange -1, 0 and 1 each print a line, and any other value prints none.
    if (facts.duplexChange == -1) line(QStringLiteral("DUPLEX - keine Änderung"));
    else if (facts.duplexChange == 0) line(QStringLiteral("DUPLEX - AUS"));
    else if (facts.duplexChange == 1) line(QStringLiteral("DUPLEX - EIN"));
    line(QStringLiteral("Blatt %1 // Blatt Job %2   %3")
             .arg(facts.blatt)
             .arg(facts.blattGesamt)
             .arg(facts.blattGesamtNegativ));
    // blatt 1 is tested first, so a one-sheet job reads as the first sheet, not the last.
    const QString which = facts.blatt == 1                 ? QStringLiteral("Erstes Blatt")
                          : facts.blatt == facts.lastBlatt ? QStringLiteral("Letztes Blatt")
                                                           : QStringLiteral("Blatt mittendrin");
    line(which + (facts.vorderseite ? QStringLiteral(", Vorderseite") : QStringLiteral(", Rückseite")));
  }
  // The form number and each form layer are listed on every ordinary page, with or without sheet
  // facts.
  line(QStringLiteral("FORMULAR %1").arg(page.FormularNr()));
  for (int layer : page.FormularLayer()) line(QStringLiteral("LAYER %1").arg(layer));
}

}  // namespace kesp
