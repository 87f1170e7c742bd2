/*
 * Connects the print job layer's hooks to the rendering code, once per process. Empty-page
 * detection draws a small thumbnail and compares pixel lightness; JPEG and 24-bit bitmap
 * conversion decode the stored bytes with Qt and encode them again; font presence and placeholder
 * interpretation are routed to the canvas fonts and the component text interpreter.
 */
#include "render/page/renderhooks.h"

#include <mutex>

#include "common/cp1252.h"
#include "printjob/fontlist.h"
#include "printjob/graphics.h"
#include "printjob/hooks.h"
#include "printjob/page.h"
#include "render/canvas/fonts.h"
#include "render/page/pageexport.h"
#include "render/page/renderlinks.h"
#include "render/page/rounding.h"
#include "render/pictures/pictures.h"

namespace kesp {

namespace {

QImage Decode(const TGraphic& g) {
  // fromRawData does not copy, so the graphic's data must stay alive during decoding.
  return DecodePicture(g.ClassName(), QByteArray::fromRawData(g.Data().data(), static_cast<int>(g.Data().size())));
}

// nullptr means nothing to convert: an empty bitmap or one already at 24 bits.
std::unique_ptr<TBitmap> Bitmap24(const TBitmap& source) {
  if (source.Empty() || source.BitCount() == 24) return nullptr;
  const QImage img = Decode(source).convertToFormat(QImage::Format_RGB888);
  return TBitmap::FromFileBytes(EncodeImage(img, "bmp"));
}

std::unique_ptr<TJPEGImage> Reencode(const TJPEGImage& source) {
  if (source.Empty()) return nullptr;
  const QImage img = Decode(source).convertToFormat(QImage::Format_RGB32);
  // Encoded from RGB888 at JPEG quality 90.
  return TJPEGImage::FromFileBytes(EncodeImage(img.convertToFormat(QImage::Format_RGB888), "jpeg", 90));
}


}  // namespace

// HSL lightness on a 0..240 scale: pure red (255, 0, 0) gives 127.5 * 240 / 255 = 120.
int Lightness240(int r, int g, int b) {
  const int mx = std::max({r, g, b}), mn = std::min({r, g, b});
  return Round((mx + mn) / 2.0 * 240.0 / 255.0);
}

bool IsEmptyPageVisual(TPage& page) {
  // A 48-pixel-wide thumbnail, height from the page's aspect, drawn double size and shrunk, with a
  // white 1-pixel frame; the border pixels are skipped in the scan.
  const QImage img = GetAsBitmap(page, 48, 0, 2, gdi::clWhite, 1, gdi::clWhite, 0, gdi::clBlack,
                                 QImage::Format_RGB888);
  if (img.isNull() || img.height() < 10) return true;
  const QImage rgb = img.convertToFormat(QImage::Format_RGB32);
  int lmax = -1;
  std::vector<int> values;
  for (int y = 5; y <= rgb.height() - 5; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    for (int x = 6; x <= rgb.width() - 5; ++x) {
      const int l = Lightness240(qRed(line[x]), qGreen(line[x]), qBlue(line[x]));
      values.push_back(l);
      lmax = std::max(lmax, l);
    }
  }
  if (lmax < 0) lmax = 0;
  // The page counts as empty when no pixel is more than 20 below the lightest one, so any uniform
  // colour is empty; a thumbnail under 10 pixels high is empty too.
  for (int l : values)
    if (l < lmax - 20) return false;
  return true;
}

void InstallRenderHooks() {
  // call_once installs the hooks only once, also when called from several threads.
  static std::once_flag once;
  std::call_once(once, [] {
    EnsureCanvasFonts();
    SetEmptyPageVisualHook([](TPage& page) { return IsEmptyPageVisual(page); });
    SetJpegReencodeHook([](const TJPEGImage& j) { return Reencode(j); });
    SetBitmap24Hook([](const TBitmap& b) { return Bitmap24(b); });
    SetFontInstalledHook([](const std::string& name) { return IsFontInstalled(Cp1252ToQString(name)); });
    InstallRenderLinks();
    SetInterpretTextHook([](const TPageComponent& c, std::string_view text) {
      return InterpretComponentText(c, text);
    });
  });
}

}  // namespace kesp
