#pragma once
// Base of everything on a page. Each kind has a type code and writes its own
// record into the page record; the renderer dispatches on Typ() and reads
// the fields through the kinds' getters.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "printjob/colors.h"
#include "printjob/modelgeneration.h"
#include "printjob/streams.h"

namespace kesp {

class TPage;
class TDruckJob;

// Type codes of the component records.
enum : uint8_t {
  kTypTextOut = 100,          // TTextOutComponent
  kTypFontHeight = 101,       // TTextFontHeight
  kTypFontName = 102,         // TTextFontName
  kTypTextOutFormated = 110,  // TTextOutComponentFormated
  kTypBitmap = 200,           // TDrawBitmap
  kTypLinkBitmap = 201,       // TLinkDrawBitmap
  kTypExternalBitmap = 202,   // TLinkDrawExternalBitmap
  kTypJpeg = 203,             // TDrawJpeg
  kTypMetafile = 204,         // TDrawMetafile
  kTypGraphic = 205,          // TDrawGraphic
  kTypSharpeRect = 210,       // TSharpeRect
  kTypLineRect = 211,         // TLineRect
  kTypRectangle = 212,        // TRectangle
  kTypBarCode = 213,          // TBarCodePrn
  kTypChart = 214,            // TDrawChart
  kTypDataContainer = 215,    // TDataContainer
  kTypEndOfPage = 255,        // ends the component list of a page record
};

enum TPenStyle : uint8_t {
  psSolid = 0, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame, psUserStyle,
  psAlternate
};

enum TBrushStyle : uint8_t {
  bsSolid = 0, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross
};

class TPageComponent {
 public:
  virtual ~TPageComponent();
  TPageComponent(const TPageComponent&) = delete;
  TPageComponent& operator=(const TPageComponent&) = delete;

  // Components come from the component pool (componentpool.h).
  static void* operator new(std::size_t n);
  static void operator delete(void* p, std::size_t n) noexcept;

  uint8_t Typ() const { return fTyp; }
  // The page that owns the component (set by TPage::Add and the page reader).
  TPage* Page() const { return fPrivPage; }
  void SetPage(TPage* page) { fPrivPage = page; }
  TDruckJob* Job() const;

  // Reads the record that follows the type code.
  virtual void LoadFromStream(TStream& s);
  // Writes the type code and the record, or nothing when there is nothing to store.
  virtual void SaveToStream(TStream& s);
  // Called once after the record was read and the component added to its page.
  virtual void IsLoaded();
  // Estimate of the bytes SaveToStream writes.
  virtual int64_t GetStreamSize();
  int64_t StreamSize() { return GetStreamSize(); }
  // Colour hook applied by drawing code; returns the value unchanged.
  virtual TColor AdjustColor(TColor value) const { return value; }

  // The repeatable list of the document's first page.
  void MakeRepeatable();
  bool IsRepeatable() const;

  // The exact bytes SaveToStream writes; and the reverse (type code included).
  std::string SaveToVariant();
  void LoadFromVariant(std::string_view bytes);

 protected:
  explicit TPageComponent(uint8_t typ) : fTyp(typ) {}
  // Writes a placeholder for an end offset and returns its position.
  static int64_t BeginEndOffset(TStream& s);
  // Writes the position reached into the placeholder at at.
  static void EndEndOffset(TStream& s, int64_t at);

  TPage* fPrivPage = nullptr;
  uint8_t fTyp;
};

// Text is blank when nothing is left after removing leading and trailing
// characters with codes up to 32.
bool IsBlankText(std::string_view s);
std::string_view TrimText(std::string_view s);

// Creates the component for a type code (nullptr for unknown codes), with the
// constructor arguments the page reader uses.
std::unique_ptr<TPageComponent> CreateComponentForRecord(uint8_t typ, TPage& page);

}  // namespace kesp
