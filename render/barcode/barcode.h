#pragma once
// TBarcode: the barcode engine. Set the properties, then PrintBarcode...
// draws on Canvas (mapped to page units), or only measures with CalcRect.
#include <cstdint>
#include <memory>
#include <string>

#include "render/barcode/barcode_geometry.h"

namespace kesp {

class TKCanvas;

class TBarcode : public TBarcodeSettings {
 public:
  // Drawn on and measured with; without one the text is measured on a
  // measuring canvas and nothing is drawn.
  TKCanvas* Canvas = nullptr;

  // True when drawn (in measuring mode: when measured) without error.
  bool PrintBarcode();
  bool PrintBarcodePos(int x, int y);
  bool PrintBarcodeStr(const std::string& theCode);
  bool PrintBarcodePosStr(int x, int y, const std::string& theCode);
  // The decimal text of value, zero-padded for EAN-13 (12), EAN-8 (7), UPC-A/E (11).
  bool PrintBarcodeVal(std::int64_t value);
  bool PrintBarcodePosVal(int x, int y, std::int64_t value);

  // Human-readable form of the encoded code, check characters included.
  std::string Validate();
  std::string ValidateStr(const std::string& theCode);
  // Pattern width in modules (0 on error).
  int Pattern();
  int PatternStr(const std::string& theCode);

  int LastError() const { return fLastError; }
  TBarcodeRect DrawedRect() const { return fGeometry.DrawedRect; }
  int BarHeight() const { return fGeometry.BarHeight; }
  int BarWidth() const { return fGeometry.BarWidth; }
  int LineWidth() const { return fGeometry.LineWidth; }
  // Measuring mode: compute DrawedRect without drawing.
  bool CalcRect() const { return fCalcRect; }
  void SetCalcRect(bool on) { fCalcRect = on; }
  // The layout of the last PrintBarcode... call.
  const TBarcodeGeometry& Geometry() const { return fGeometry; }

  // Text measurement used instead of the canvas (not owned).
  void SetTextMetrics(const TBarcodeTextMetrics* metrics) { fMetrics = metrics; }

  static std::string ValueText(int type, std::int64_t value);

 private:
  TBarcodeEncoding EncodeStr(const std::string& theCode);

  const TBarcodeTextMetrics* fMetrics = nullptr;
  bool fCalcRect = false;
  int fLastError = 0;
  TBarcodeGeometry fGeometry;
};

}  // namespace kesp
