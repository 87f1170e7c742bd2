/*
 * Keeps a private in-memory copy of a block of data under a name. The record is the type code, an
 * i32 end offset, the name, an i32 length (-1 for no data), and the bytes.
 */
#include "printjob/components_data.h"

namespace kesp {

TMemoryStream* TDataContainer::DataStream() {
  // The stream stays owned by the container; each call rewinds it to the start.
  if (fStream) fStream->SetPosition(0);
  return fStream.get();
}

void TDataContainer::SetDataStream(TStream* source) {
  NoteModelChanged();
  if (!source) {
    fStream.reset();
    return;
  }
  // The caller's position is saved because the copy moves the source, and CopyFrom with a count of
  // 0 takes the whole source.
  int64_t pos = source->Position();
  auto copy = std::make_unique<TMemoryStream>();
  copy->CopyFrom(*source, 0);
  source->SetPosition(pos);
  copy->SetPosition(0);
  fStream = std::move(copy);
}

void TDataContainer::LoadFromStream(TStream& s) {
  int64_t start = s.Position();
  int32_t end = s.ReadI32();
  fBezeichnung = s.ReadString();
  fStream.reset();
  int32_t d = s.ReadI32();
  // A negative length leaves no data (DataSize -1). A length of 0 gives an empty stream (DataSize
  // 0).
  if (d >= 0) {
    // Checked before any memory is reserved for d bytes.
    s.RequireRemaining(d);
    auto data = std::make_unique<TMemoryStream>();
    data->Reserve(d);
    if (d > 0) data->CopyFrom(s, d);
    data->SetPosition(0);
    fStream = std::move(data);
  }
  // Later writers may extend the record: go on after it.
  if (end >= start + 4 && s.Position() < end) s.SetPosition(end);
}

void TDataContainer::SaveToStream(TStream& s) {
  s.WriteU8(kTypDataContainer);
  int64_t at = BeginEndOffset(s);
  s.WriteString(fBezeichnung);
  if (fStream) {
    int64_t n = fStream->Size();
    // The size is written as a 32-bit length.
    s.WriteI32(static_cast<int32_t>(n));
    s.WriteBuffer(fStream->Memory(), n);
  } else {
    s.WriteI32(-1);
  }
  EndEndOffset(s, at);
}

}  // namespace kesp
