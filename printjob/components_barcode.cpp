/*
 * Reads and writes the barcode record: the type code, an i32 end offset, then the fields. Font
 * name and size are read only when the end offset lies beyond the flags. TCompatibleReaderObject
 * reads no fields and only skips a record through its end offset.
 */
#include "printjob/components_barcode.h"

#include "printjob/druckjob.h"

namespace kesp {

void TCompatibleReaderObject::LoadFromStream(TStream& s) {
  int64_t start = s.Position();
  int32_t end = s.ReadI32();
  // The position after the offset field is given as the lowest valid end.
  s.SeekRecordEnd(end, start + 4);
}

void TBarCodePrn::LoadFromStream(TStream& s) {
  int64_t start = s.Position();
  int32_t end = s.ReadI32();
  // An end before the first field marks the record as damaged.
  if (end < start + 4) TStream::ThrowDamaged();
  fType = s.ReadI32();
  int32_t r[4];
  s.ReadBuffer(r, sizeof r);
  SetDim(r[0], r[1], r[2], r[3]);
  fColor = static_cast<TColor>(s.ReadI32());
  fBackColor = static_cast<TColor>(s.ReadI32());
  fGrad = s.ReadF64();
  fText = s.ReadString();
  fDemoText = s.ReadString();
  fDrawText = s.ReadU8() != 0;
  fCheckSum = s.ReadU8() != 0;
  // A record that ends after the two flags keeps the default font name and size.
  if (s.Position() < end) {
    fFontName = s.ReadString();
    fFontSize = s.ReadI32();
  }
  // Bytes beyond the known fields are skipped.
  if (s.Position() < end) s.SetPosition(end);
  // The font goes to the job's font list only when the text is drawn and its trimmed name is not
  // empty.
  if (fDrawText) {
    std::string_view name = TrimText(fFontName);
    if (!name.empty())
      if (TDruckJob* job = Job()) job->FontList().Add(name);
  }
}

void TBarCodePrn::SaveToStream(TStream& s) {
  s.WriteU8(kTypBarCode);
  int64_t at = BeginEndOffset(s);
  s.WriteI32(fType);
  int32_t r[4] = {fLeft, fTop, fWidth, fHeight};
  s.WriteBuffer(r, sizeof r);
  s.WriteI32(static_cast<int32_t>(fColor));
  s.WriteI32(static_cast<int32_t>(fBackColor));
  s.WriteF64(fGrad);
  s.WriteString(fText);
  s.WriteString(fDemoText);
  s.WriteU8(fDrawText ? 1 : 0);
  s.WriteU8(fCheckSum ? 1 : 0);
  // The font fields are always written, so this writer's records always carry them.
  s.WriteString(fFontName);
  s.WriteI32(fFontSize);
  EndEndOffset(s, at);
}

}  // namespace kesp
