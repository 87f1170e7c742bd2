/*
 * Implements what all page components share: allocation from the component pool, membership in the
 * repeatable list of the document's first page, round trips through a byte string, and end-offset
 * placeholders for records. The repeatable list holds raw component pointers. MakeRepeatable and
 * IsRepeatable search it, and the destructor takes the component out of it.
 * CreateComponentForRecord gives a default component for a type code, which the page reader then
 * fills through LoadFromStream. BeginEndOffset and EndEndOffset are used as a pair around a record
 * body.
 */
#include "printjob/component.h"

#include <algorithm>

#include "printjob/componentpool.h"
#include "printjob/components_barcode.h"
#include "printjob/components_data.h"
#include "printjob/components_picture.h"
#include "printjob/components_shape.h"
#include "printjob/components_text.h"
#include "printjob/druckjob.h"
#include "printjob/page.h"

namespace kesp {

// An empty view is blank. The cast keeps bytes above 127 from turning negative, so they count as
// text.
bool IsBlankText(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) > ' ') return false;
  return true;
}

// For "  ab \n", b stops at 2 and e at 4, giving "ab". The result points into s, so it lives only
// as long as s does.
std::string_view TrimText(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

void* TPageComponent::operator new(std::size_t n) { return ComponentAlloc(n); }
// The sized delete passes the same n that operator new got, which ComponentFree needs to find the
// block's size class.
void TPageComponent::operator delete(void* p, std::size_t n) noexcept { ComponentFree(p, n); }

TPageComponent::~TPageComponent() {
  // A component never placed on a page is in no repeatable list.
  if (!fPrivPage) return;
  NoteModelChanged();
  // Removing this pointer keeps the list from pointing at freed memory; exceptions are swallowed
  // so the destructor never throws.
  try {
    if (TPage* first = fPrivPage->DokumentPage()) {
      auto& list = first->RepeatableList();
      list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
  } catch (...) {
  }
}

// Null until the component has a page.
TDruckJob* TPageComponent::Job() const { return fPrivPage ? fPrivPage->DruckJob() : nullptr; }

// The base record is empty, so the base writes nothing and estimates 0 bytes.
void TPageComponent::LoadFromStream(TStream&) {}
void TPageComponent::SaveToStream(TStream&) {}
void TPageComponent::IsLoaded() {}
int64_t TPageComponent::GetStreamSize() { return 0; }

void TPageComponent::MakeRepeatable() {
  if (!fPrivPage) return;
  TPage* first = fPrivPage->DokumentPage();
  if (!first) return;
  auto& list = first->RepeatableList();
  // A second call adds nothing and notes no change, so each component is in the list at most once.
  if (std::find(list.begin(), list.end(), this) == list.end()) {
    NoteModelChanged();
    list.push_back(this);
  }
}

bool TPageComponent::IsRepeatable() const {
  if (!fPrivPage) return false;
  TPage* first = fPrivPage->DokumentPage();
  if (!first) return false;
  const auto& list = first->RepeatableList();
  return std::find(list.begin(), list.end(), this) != list.end();
}

std::string TPageComponent::SaveToVariant() {
  TMemoryStream ms;
  // Kinds that write nothing when empty give an empty string here.
  SaveToStream(ms);
  return std::string(ms.View());
}

void TPageComponent::LoadFromVariant(std::string_view bytes) {
  // When the first byte is not this kind's code, reading starts at position 0, as for a bare
  // record.
  TMemoryStream ms(bytes);
  // The bytes are what SaveToStream writes: the type code comes first.
  if (!bytes.empty() && static_cast<uint8_t>(bytes[0]) == fTyp) ms.SetPosition(1);
  LoadFromStream(ms);
}

int64_t TPageComponent::BeginEndOffset(TStream& s) {
  // Four zero bytes are reserved; the returned position must be handed to EndEndOffset once the
  // body is written.
  int64_t at = s.Position();
  s.WriteI32(0);
  return at;
}

void TPageComponent::EndEndOffset(TStream& s, int64_t at) {
  // The stored offset is the absolute position after the body. A placeholder at 10 and a body
  // ending at 50 put 50 at 10, and writing goes on at 50.
  int64_t end = s.Position();
  s.SetPosition(at);
  s.WriteI32(static_cast<int32_t>(end));
  s.SetPosition(end);
}

// Unknown codes, kTypEndOfPage among them, give nullptr. Formatted text takes the page's paper
// width, and the font name and shared picture link take the page's job.
std::unique_ptr<TPageComponent> CreateComponentForRecord(uint8_t typ, TPage& page) {
  switch (typ) {
    case kTypTextOut: return std::make_unique<TTextOutComponent>(&page, 0, 0, std::string_view());
    case kTypTextOutFormated:
      return std::make_unique<TTextOutComponentFormated>(
          &page, 0, 0, std::string_view(), page.PaperDimension().PaperWidth(), 0);
    case kTypFontHeight: return std::make_unique<TTextFontHeight>();
    case kTypFontName: return std::make_unique<TTextFontName>(page.DruckJob());
    case kTypBitmap: return std::make_unique<TDrawBitmap>();
    case kTypLinkBitmap: return std::make_unique<TLinkDrawBitmap>(page.DruckJob());
    case kTypExternalBitmap: return std::make_unique<TLinkDrawExternalBitmap>();
    case kTypJpeg: return std::make_unique<TDrawJpeg>();
    case kTypMetafile: return std::make_unique<TDrawMetafile>();
    case kTypGraphic: return std::make_unique<TDrawGraphic>();
    case kTypSharpeRect: return std::make_unique<TSharpeRect>();
    case kTypLineRect: return std::make_unique<TLineRect>();
    case kTypRectangle: return std::make_unique<TRectangle>();
    case kTypBarCode: return std::make_unique<TBarCodePrn>();
    case kTypChart: return std::make_unique<TDrawChart>();
    case kTypDataContainer: return std::make_unique<TDataContainer>();
    default: return nullptr;
  }
}

}  // namespace kesp
