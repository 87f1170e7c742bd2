/*
 * Reads and writes the picture records. Embedded kinds write the type code, an end offset, the
 * picture bytes, and then the target rectangle after the end offset; they write nothing when their
 * picture is empty. A link writes an index into the job's shared picture list. An outside picture
 * writes its keys and gets its picture through the job's event into the job's outside picture
 * cache. A metafile keeps its compressed bytes and uses the job's metafile index to share
 * metafiles already decoded.
 */
#include "printjob/components_picture.h"

#include "common/worklimits.h"
#include "printjob/druckjob.h"
#include "printjob/externalgraphics.h"
#include "printjob/hooks.h"
#include "printjob/zstream.h"

namespace kesp {

namespace {

// Reads the bytes of a picture that stand between the end offset field and
// the end offset it names; leaves the position at the end offset.
std::string ReadPictureSpan(TStream& s) {
  int64_t start = s.Position();
  int32_t end = s.ReadI32();
  // A field at 100 naming end 1100 gives 996 bytes.
  int64_t len = int64_t(end) - (start + 4);
  if (len < 0) TStream::ThrowDamaged();
  // Checked before the buffer is allocated.
  s.RequireRemaining(len);
  std::string bytes(static_cast<size_t>(len), '\0');
  s.ReadBuffer(bytes.data(), len);
  return bytes;
}

void WriteRect4(TStream& s, int32_t l, int32_t t, int32_t w, int32_t h) {
  int32_t r[4] = {l, t, w, h};
  s.WriteBuffer(r, sizeof r);
}

}  // namespace

void TGDIPlusPageComponent::ReadRect(TStream& s) {
  int32_t r[4];
  // Four i32 in the order left, top, width, height.
  s.ReadBuffer(r, sizeof r);
  fLeft = r[0];
  fTop = r[1];
  fWidth = r[2];
  fHeight = r[3];
}

void TGDIPlusPageComponent::WriteRect(TStream& s) const { WriteRect4(s, fLeft, fTop, fWidth, fHeight); }

// ------------------------------------------------------------ TDrawBitmap

void TDrawBitmap::SetBitmap(const TBitmap* value) {
  NoteModelChanged();
  if (!value || value->Empty()) {
    fBitmap.reset();
    return;
  }
  // Other depths go through the conversion hook. Without a hook, or when it gives nullptr, a plain
  // copy keeps the original depth.
  if (value->BitCount() != 24) {
    if (auto hook = Bitmap24Hook()) {
      if (auto converted = hook(*value)) {
        fBitmap = std::move(converted);
        return;
      }
    }
  }
  fBitmap = std::make_unique<TBitmap>(*value);
}

void TDrawBitmap::LoadFromStream(TStream& s) {
  std::string bytes = ReadPictureSpan(s);
  // An empty span gives no bitmap. The rectangle follows the span.
  if (bytes.empty()) fBitmap.reset();
  else fBitmap = TBitmap::FromFileBytes(std::move(bytes));
  ReadRect(s);
}

void TDrawBitmap::SaveToStream(TStream& s) {
  // No type code is written either, so an empty bitmap leaves no record on the page.
  if (!fBitmap || fBitmap->Empty()) return;
  s.WriteU8(kTypBitmap);
  int64_t at = BeginEndOffset(s);
  fBitmap->SaveToStream(s);
  EndEndOffset(s, at);
  WriteRect(s);
}

int64_t TDrawBitmap::GetStreamSize() {
  if (!fBitmap || fBitmap->Empty()) return 0;
  // Type code 1, end offset 4, the data, and the 16-byte rectangle.
  return 1 + 4 + fBitmap->DataSize() + 16;
}

// -------------------------------------------------------- TLinkDrawBitmap

void TLinkDrawBitmap::SetBitmapPtr(int v) {
  // Setting the same index notes no change.
  if (fBitmapPtr == v) return;
  NoteModelChanged();
  fBitmapPtr = v;
  if (Page()) Page()->NoteLinkChanged();
}

const TGraphic* TLinkDrawBitmap::Graphic() const {
  // A negative index means no link.
  if (!fJob || fBitmapPtr < 0) return nullptr;
  const auto& list = fJob->ConstGraphicList();
  if (fBitmapPtr >= static_cast<int>(list.size())) return nullptr;
  return list[static_cast<size_t>(fBitmapPtr)].get();
}

void TLinkDrawBitmap::LoadFromStream(TStream& s) {
  fBitmapPtr = s.ReadI32();
  ReadRect(s);
}

void TLinkDrawBitmap::SaveToStream(TStream& s) {
  // Without a link nothing is written.
  if (fBitmapPtr < 0) return;
  s.WriteU8(kTypLinkBitmap);
  s.WriteI32(fBitmapPtr);
  WriteRect(s);
}

// ------------------------------------------------ TLinkDrawExternalBitmap

TExternalGraphic* TLinkDrawExternalBitmap::DatenHolen() {
  TDruckJob* job = Job();
  if (!job) return nullptr;
  if (TExternalGraphic* found = job->FindExternalGraphic(fBaseKey, fSubKey, fSubKeyForSave))
    return found;
  // The entry is added before the event runs, so later calls find it even when fetching fails.
  TExternalGraphic* entry = job->ExternalGraphicList().Add(fBaseKey, fSubKey, fSubKeyForSave);
  if (job->ExternalGrafikEvent) {
    try {
      TMemoryStream ms;
      job->ExternalGrafikEvent(*job, fBaseKey, fSubKeyForSave, ms);
      ms.SetPosition(0);
      // Streams of two bytes or fewer are taken as holding no picture.
      if (ms.Size() > 2) {
        auto g = ReadPictureRecord(ms);
        if (g && !g->Empty()) entry->SetGraphic(std::move(g));
      }
    } catch (...) {
      // an outside picture that cannot be had gets the placeholder
    }
  }
  // Every entry returned has a picture; failed or empty fetches get a 10 by 10 blank bitmap.
  if (!entry->OwnGraphic()) entry->SetGraphic(TBitmap::CreateBlank(10, 10));
  return entry;
}

const TGraphic* TLinkDrawExternalBitmap::Graphic() {
  TExternalGraphic* e = DatenHolen();
  // DatenHolen gives nullptr only without a job, so Job() is set whenever it is dereferenced here.
  return e ? e->Graphic(*Job()) : nullptr;
}

void TLinkDrawExternalBitmap::LoadFromStream(TStream& s) {
  // The rectangle comes first in this record. fSubKey is not stored and keeps its current value.
  ReadRect(s);
  fBaseKey = s.ReadI32();
  fSubKeyForSave = s.ReadI32();
}

void TLinkDrawExternalBitmap::SaveToStream(TStream& s) {
  TExternalGraphic* e = DatenHolen();
  // An entry with ConstBit of 0 or more is written as a 201 link with that index, so it is read
  // back as a shared picture link.
  if (e && e->ConstBit() >= 0) {
    s.WriteU8(kTypLinkBitmap);
    s.WriteI32(e->ConstBit());
    WriteRect(s);
    return;
  }
  s.WriteU8(kTypExternalBitmap);
  WriteRect(s);
  s.WriteI32(fBaseKey);
  s.WriteI32(fSubKeyForSave);
}

// -------------------------------------------------------------- TDrawJpeg

void TDrawJpeg::SetJpeg(const TJPEGImage* value) {
  NoteModelChanged();
  if (!value || value->Empty()) fJpeg.reset();
  else fJpeg = std::make_unique<TJPEGImage>(*value);
}

void TDrawJpeg::reorg() {
  if (!fJpeg) return;
  // A hook that gives nullptr leaves the current picture.
  if (auto hook = JpegReencodeHook()) {
    if (auto re = hook(*fJpeg)) fJpeg = std::move(re);
  }
}

void TDrawJpeg::LoadFromStream(TStream& s) {
  std::string bytes = ReadPictureSpan(s);
  if (bytes.empty()) fJpeg.reset();
  else fJpeg = TJPEGImage::FromFileBytes(std::move(bytes));
  ReadRect(s);
}

void TDrawJpeg::SaveToStream(TStream& s) {
  if (!fJpeg || fJpeg->Empty()) return;
  s.WriteU8(kTypJpeg);
  int64_t at = BeginEndOffset(s);
  fJpeg->SaveToStream(s);
  EndEndOffset(s, at);
  WriteRect(s);
}

int64_t TDrawJpeg::GetStreamSize() {
  if (!fJpeg || fJpeg->Empty()) return 0;
  return 1 + 4 + fJpeg->DataSize() + 16;
}

// ---------------------------------------------------------- TDrawMetafile

void TDrawMetafile::SetMetafile(const TMetafile* value) {
  NoteModelChanged();
  // Clearing the cached bytes makes StoredBytes compress the new metafile.
  fStored.clear();
  if (!value || value->Empty()) fMetafile.reset();
  else fMetafile = std::make_unique<TMetafile>(*value);
}

const std::string& TDrawMetafile::StoredBytes() {
  // Compressed on first use and cached; an empty string means not yet made.
  if (fStored.empty() && fMetafile && !fMetafile->Empty()) fStored = ZCompress(fMetafile->Data());
  return fStored;
}

void TDrawMetafile::LoadFromStream(TStream& s) {
  std::string stored = ReadPictureSpan(s);
  fMetafile.reset();
  fStored.clear();
  if (!stored.empty()) {
    TDruckJob* job = Job();
    int64_t counted = 0;
    // Gives a metafile already decoded from identical stored bytes, with the inflated size that
    // reading counted.
    if (job) fMetafile = job->MetafileIndex().Find(stored, counted);
    if (fMetafile) {
      // read before: the same bytes would have been inflated and counted again
      if (counted > 0) TLoadWork::TakeInflated(counted);
    } else {
      TMemoryStream ms(stored);
      // Gives nullptr when nothing was inflated; the raw bytes are then read as the metafile.
      std::unique_ptr<TStream> inflated =
          DecompressStreamInPlace(ms, limits::kMaxInflatedPicture, limits::kTextInflatedPicture);
      TStream& src = inflated ? *inflated : ms;
      src.SetPosition(0);
      int64_t n = src.Size();
      std::string emf(static_cast<size_t>(n), '\0');
      src.ReadBuffer(emf.data(), n);
      fMetafile = TMetafile::FromFileBytes(std::move(emf));
      // Remembered when it is certain what reading counted: nothing for
      // bytes that are no zlib stream, the inflated size for a stream that
      // was inflated (one that could not be is left to be read again).
      const uint8_t* head = reinterpret_cast<const uint8_t*>(stored.data());
      const bool zlib = LooksLikeZlib(head, static_cast<int64_t>(stored.size()));
      // True when inflation produced bytes other than the stored ones.
      const bool changed = fMetafile->Data() != stored;
      if (job && !fMetafile->Empty() && (!zlib || changed))
        job->MetafileIndex().Remember(stored, *fMetafile, zlib ? n : 0);
    }
    // Kept so that saving writes the same bytes without compressing again.
    fStored = std::move(stored);
  }
  int32_t r[4];
  s.ReadBuffer(r, sizeof r);
  // Goes through SetDim, so loading notes a model change.
  SetDim(r[0], r[1], r[2], r[3]);
}

void TDrawMetafile::SaveToStream(TStream& s) {
  if (!fMetafile || fMetafile->Empty()) return;
  const std::string& stored = StoredBytes();
  s.WriteU8(kTypMetafile);
  int64_t at = BeginEndOffset(s);
  s.WriteBuffer(stored.data(), static_cast<int64_t>(stored.size()));
  EndEndOffset(s, at);
  // WriteRect4 is used because this kind does not derive from TGDIPlusPageComponent.
  WriteRect4(s, fLeft, fTop, fWidth, fHeight);
}

int64_t TDrawMetafile::GetStreamSize() {
  if (!fMetafile || fMetafile->Empty()) return 0;
  return 1 + 4 + static_cast<int64_t>(StoredBytes().size()) + 16;
}

// ----------------------------------------------------------- TDrawGraphic

void TDrawGraphic::SetGraphic(const TGraphic* value) {
  NoteModelChanged();
  if (!value || value->Empty()) fGraphic.reset();
  else fGraphic = value->Clone();
}

void TDrawGraphic::LoadFromStream(TStream& s) {
  int64_t start = s.Position();
  int32_t end = s.ReadI32();
  fGraphic = ReadPictureRecord(s);
  if (fGraphic && fGraphic->Empty()) fGraphic.reset();
  // Seeks to the end offset whatever the picture reader consumed.
  s.SeekRecordEnd(end, start + 4);
  ReadRect(s);
}

void TDrawGraphic::SaveToStream(TStream& s) {
  if (!fGraphic || fGraphic->Empty()) return;
  s.WriteU8(kTypGraphic);
  int64_t at = BeginEndOffset(s);
  WritePictureRecord(s, *fGraphic);
  EndEndOffset(s, at);
  WriteRect(s);
}

int64_t TDrawGraphic::GetStreamSize() {
  if (!fGraphic || fGraphic->Empty()) return 0;
  return 1 + 4 + PictureRecordSize(*fGraphic) + 16;
}

}  // namespace kesp
