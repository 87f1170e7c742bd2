#pragma once
// Print jobs with barcode components, built in a unit of their own (the
// job model and the canvas layer each have a colour type of their own, so a
// test unit includes only one of the two).
#include <array>
#include <memory>
#include <string>

namespace kesp {
class TDruckJob;
class TBarCodePrn;
}  // namespace kesp

namespace kesp::test {

struct BarcodeSpec {
  int type = 4;  // Code 128B
  std::string text;
  int left = 100, top = 100, width = 900, height = 150;
  double grad = 0;
  bool drawText = true;
  bool checkSum = false;
  std::string fontName;
  int fontSize = -1;
  unsigned color = 0;
  unsigned backColor = 0x1FFFFFFF;
};

// A job of `documents` documents of `pagesPerDocument` pages each.
std::shared_ptr<TDruckJob> MakeBarcodeJob(int documents, int pagesPerDocument);
TBarCodePrn& AddBarcode(TDruckJob& job, int pageIndex, const BarcodeSpec& spec);
// The page being drawn (-1: none).
void SetDrawnPage(TDruckJob& job, int pageIndex);
std::array<int, 4> DrawedRectOf(const TBarCodePrn& c);
// The component's text after placeholder interpretation.
std::string InterpretedText(const TBarCodePrn& c);

}  // namespace kesp::test
