#pragma once
// 215: a named block of data; never drawn.
#include <memory>
#include <string>

#include "printjob/component.h"

namespace kesp {

class TDataContainer : public TPageComponent {
 public:
  TDataContainer() : TPageComponent(kTypDataContainer) {}

  const std::string& Bezeichnung() const { return fBezeichnung; }
  void SetBezeichnung(std::string v) { NoteModelChanged(); fBezeichnung = std::move(v); }
  // The data rewound to position 0, or nullptr without data.
  TMemoryStream* DataStream();
  // Copies the whole source and restores its position; nullptr removes the data.
  void SetDataStream(TStream* source);
  int64_t DataSize() const { return fStream ? static_cast<int64_t>(fStream->View().size()) : -1; }

  void LoadFromStream(TStream& s) override;
  void SaveToStream(TStream& s) override;
  int64_t GetStreamSize() override { return fStream ? fStream->Size() : 0; }

 private:
  std::unique_ptr<TMemoryStream> fStream;
  std::string fBezeichnung;
};

}  // namespace kesp
