// Writing print files: job bodies, containers, appending, documents.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "common/safefile.h"
#include "common/busy.h"
#include "printjob/jobnotes.h"
#include "printjob/druckjob.h"
#include "printjob/jobglobals.h"
#include "printjob/zstream.h"

namespace kesp {

namespace {

// Byte 5, the signature, MaxFileVersion at offset 6 and the body count at offset 10, all in host
// byte order; the remaining 12 bytes stay zero.
void WriteContainerHeader(TStream& s, int32_t bodyCount) {
  uint8_t h[kContainerHeaderSize] = {};
  h[0] = 5;
  std::memcpy(h + 1, "QRMDJ", 5);
  int32_t version = MaxFileVersion;
  std::memcpy(h + 6, &version, 4);
  std::memcpy(h + 10, &bodyCount, 4);
  s.WriteBuffer(h, sizeof h);
}

// Bodies and their offsets are 32-bit fields of the format.
constexpr int64_t kMaxBodySize = INT32_MAX;

[[noreturn]] void ThrowTooLarge() {
  throw EWriteError(
      "Der Druckjob ist zu groß für eine Druckdatei: ein Körper darf höchstens 2 GB groß sein. "
      "Es wurde nichts geschrieben.");
}

bool FileExists(const std::string& name) {
  struct stat st {};
  return ::stat(name.c_str(), &st) == 0;
}

// Replaces the extension only when the last dot comes after the last slash: "x.txt" gives "x.bwa",
// but "a.b/c" gives "a.b/c.bwa".
std::string ChangeFileExt(const std::string& name, const std::string& ext) {
  size_t slash = name.find_last_of('/');
  size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
    return name.substr(0, dot) + ext;
  return name + ext;
}

}  // namespace

// Each page costs 13 bytes of entry (page number, document page, name length, terminator) plus its
// name and its own size, and each picture costs 8 bytes besides its record. A 10000-byte margin is
// added on top; with no pictures, 10004.
int64_t TDruckJob::StreamSize() {
  SettleExternals();
  int64_t n = 49;
  for (const auto& f : fFormularList) n += f->StreamSize();
  for (const auto& p : fItems) n += p->PageNameView().size() + 13 + p->StreamSize();
  if (!fConstGraphicList.empty()) {
    n += 4;
    for (const auto& g : fConstGraphicList) n += PictureRecordSize(*g) + 8;
    n += 10000;
  } else {
    n += 10004;
  }
  return n;
}

// Placeholder, shared pictures, the form section offset, forms, sequences.
void TDruckJob::WriteBodyStart(TStream& s) {
  // A 0 placeholder for the form section offset is written first and patched once the pictures are
  // written. Each picture's placeholder is patched with the absolute position of its end, which
  // the reader's SeekRecordEnd uses. SettleExternals runs before counting, so the count matches
  // the records written.
  int64_t start = s.Position();
  s.WriteI32(0);
  SettleExternals();
  s.WriteI32(static_cast<int32_t>(fConstGraphicList.size()));
  for (const auto& g : fConstGraphicList) {
    int64_t at = s.Position();
    s.WriteI32(0);
    WritePictureRecord(s, *g);
    int64_t end = s.Position();
    s.SetPosition(at);
    s.WriteI32(static_cast<int32_t>(end));
    s.SetPosition(end);
  }
  int64_t formSection = s.Position();
  s.SetPosition(start);
  s.WriteI32(static_cast<int32_t>(formSection));
  s.SetPosition(formSection);
  s.WriteI32(FormularCount());
  for (const auto& f : fFormularList) f->SaveToStream(s, false);
  // Written only when there is at least one sequence; the reader detects them by their tag, so
  // their absence needs no marker.
  if (fPrinterDeviceSequenzes && fPrinterDeviceSequenzes->SequenceCount() > 0)
    fPrinterDeviceSequenzes->SaveToStream(s);
}

void TDruckJob::WriteTrailer(TStream& s) {
  uint8_t t[15];
  t[0] = 10;
  std::memcpy(t + 1, "DRUCKMODUL", 10);
  int32_t v = MaxFileVersion;
  std::memcpy(t + 11, &v, 4);
  s.WriteBuffer(t, sizeof t);
}

static void WritePageEntry(TStream& s, TPage& p, int index) {
  // A page without its own number (-1) takes its job index + 1.
  s.WriteI32(p.Seite() != -1 ? p.Seite() : index + 1);
  s.WriteI32(p.DocumentSeite());
  std::string_view name = p.PageNameView();
  s.WriteI32(static_cast<int32_t>(name.size()));
  s.WriteBuffer(name.data(), static_cast<int64_t>(name.size()));
  // The terminator byte matches the reader, which reads name length + 1 bytes.
  s.WriteU8(0);
  p.SaveToStream(s, false);
}

void TDruckJob::SaveToStreamInternal(TStream& s) {
  const int64_t estimate = StreamSize();
  // The estimate is checked before anything is written, and the stream is presized to it.
  if (s.Position() + estimate > kMaxBodySize) ThrowTooLarge();
  s.SetSize(s.Position() + estimate);
  WriteBodyStart(s);
  const int count = Count();
  for (int i = 0; i < count; ++i) {
    WritePageEntry(s, *fItems[static_cast<size_t>(i)], i);
    Progress(static_cast<double>(i + 1) / count);
  }
  s.WriteI32(-1);
  // Seeking to the end puts the trailer after the presized space or the written data, whichever is
  // larger, so it is always the last 15 bytes, where BodyVersion looks; the reader stops at the -1
  // marker before any gap.
  s.Seek(0, TSeekOrigin::End);
  WriteTrailer(s);
  if (s.Size() > kMaxBodySize) ThrowTooLarge();
  s.SetPosition(0);
  Progress(0);
  try {
    // If compression fails, the body is kept uncompressed and a note is added.
    CompressStreamInPlace(s, [this](double v) { Progress(v); });
  } catch (const EZlibError&) {
    AddJobNote(TJobNoteKind::Error, "Compress failed -  save uncompressed");
    s.SetPosition(0);
  }
}

// The body is built in memory first, so a body that is too large fails before mainStream is
// touched. Writing starts at mainStream's current position.
void TDruckJob::SaveToStream(TStream& mainStream) {
  TMemoryStream body;
  SaveToStreamInternal(body);
  if (body.Size() > kMaxBodySize) ThrowTooLarge();
  WriteContainerHeader(mainStream, 1);
  mainStream.WriteI32(static_cast<int32_t>(body.Size()));
  mainStream.WriteBuffer(body.Memory(), body.Size());
}

void TDruckJob::AppendToStream(TStream& mainStream) {
  if (mainStream.Size() == 0) {
    SaveToStream(mainStream);
    return;
  }
  uint8_t head[kContainerHeaderSize];
  mainStream.SetPosition(0);
  int64_t got = mainStream.Read(head, kContainerHeaderSize);
  // Anything but a complete container header is refused, and the stream is left at its end.
  if (got < kContainerHeaderSize || !IsContainerHeader(head, got)) {
    mainStream.Seek(0, TSeekOrigin::End);
    throw EKespError("Kann an die ausgewählte Datei nicht anfügen. Operation wurde abgebrochen");
  }
  // Where the last body ends. Bytes behind it are left over from an append
  // that was broken off before the header named them: they are cut off, never
  // taken into the file as part of a body. A body that runs past the end is
  // damage that is not repaired here.
  int32_t bodies;
  std::memcpy(&bodies, head + 10, 4);
  const int64_t physical = mainStream.Size();
  int64_t end = kContainerHeaderSize;
  for (int32_t i = 0; i < bodies; ++i) {
    int32_t len = -1;
    mainStream.SetPosition(end);
    // A negative count, or a length that is unreadable, negative or past the end, stops the append
    // before anything is written.
    if (bodies < 0 || mainStream.Read(&len, 4) != 4 || len < 0 || end + 4 + len > physical) {
      mainStream.Seek(0, TSeekOrigin::End);
      throw EKespError(
          "Kann an die ausgewählte Datei nicht anfügen: die Datei ist beschädigt (Körper " +
          std::to_string(i + 1) + " von " + std::to_string(bodies) +
          " ist unvollständig). Operation wurde abgebrochen");
    }
    end += 4 + static_cast<int64_t>(len);
  }
  TMemoryStream body;
  // The new body is built before the file is cut or written, so an error here leaves the file
  // unchanged. The INT32_MAX check keeps the count from overflowing when it is incremented.
  SaveToStreamInternal(body);
  if (body.Size() > kMaxBodySize) ThrowTooLarge();
  if (bodies == INT32_MAX) ThrowTooLarge();
  if (end < physical) {
    mainStream.SetSize(end);
    if (auto* f = dynamic_cast<TFileStream*>(&mainStream)) f->Flush();
  }

  // The size after cutting is what the error path restores.
  const int64_t oldSize = mainStream.Size();
  uint8_t newHead[kContainerHeaderSize];
  std::memcpy(newHead, head, sizeof head);
  int32_t count;
  std::memcpy(&count, head + 10, 4);
  ++count;
  std::memcpy(newHead + 10, &count, 4);
  auto* file = dynamic_cast<TFileStream*>(&mainStream);
  bool headerTouched = false;
  try {
    // The body first; the header names it only once it is complete.
    mainStream.Seek(0, TSeekOrigin::End);
    mainStream.WriteI32(static_cast<int32_t>(body.Size()));
    mainStream.WriteBuffer(body.Memory(), body.Size());
    if (file) file->Flush();
    mainStream.SetPosition(0);
    headerTouched = true;
    mainStream.WriteBuffer(newHead, sizeof newHead);
    if (file) file->Flush();
    mainStream.Seek(0, TSeekOrigin::End);
  } catch (...) {
    // Put the stream back as it was: cut the new bytes off, restore the header.
    try {
      mainStream.SetSize(oldSize);
    } catch (...) {
    }
    if (headerTouched) {
      try {
        mainStream.SetPosition(0);
        mainStream.WriteBuffer(head, sizeof head);
      } catch (...) {
      }
    }
    try {
      if (file) file->Flush();
      mainStream.Seek(0, TSeekOrigin::End);
    } catch (...) {
    }
    throw;
  }
}

void TDruckJob::AppendToFile(const std::string& fileName) {
  TFileStream f(fileName, TFileMode::OpenReadWrite);
  AppendToStream(f);
}

void TDruckJob::SaveToFile(const std::string& fileName) {
  if (OnBeforeSaveToFile) OnBeforeSaveToFile(*this);
  // The target always gets the .bwa extension.
  const std::string name = ChangeFileExt(fileName, ".bwa");
  auto writeNew = [&] {
    TBusyCursor busy;
    // Written beside the target and renamed over it: a failed or broken-off
    // write leaves the old file as it was.
    TMemoryStream ms;
    SaveToStream(ms);
    SafeWriteFile(name, ms.View());
  };
  if (FileExists(name)) {
    // the caller chooses (TSaveChoice): appending, replacing, or nothing
    switch (ChooseForExistingFile(name)) {
      // Cancel returns without OnAfterSaveToFile.
      case TExistingFile::Cancel: return;
      case TExistingFile::Append: {
        TBusyCursor busy;
        AppendToFile(name);
        break;
      }
      case TExistingFile::Replace: writeNew(); break;
    }
  } else {
    writeNew();
  }
  if (OnAfterSaveToFile) OnAfterSaveToFile(*this);
}

void TDruckJob::SaveDocumentToStream(TStream& mainStream, int documentNr) {
  // Forms and shared pictures are written whole, not just the document's. Pages keep job-wide
  // numbering, and progress is counted over all pages.
  if (documentNr < 0) documentNr = Group();
  WriteBodyStart(mainStream);
  const int count = Count();
  int written = 0;
  for (int i = 0; i < count; ++i) {
    TPage& p = *fItems[static_cast<size_t>(i)];
    if (p.Group() != documentNr) continue;
    WritePageEntry(mainStream, p, i);
    ++written;
    Progress(static_cast<double>(i + 1) / count);
  }
  mainStream.WriteI32(-1);
  Progress(0);
  WriteTrailer(mainStream);
  mainStream.SetPosition(0);
  // Compresses from position 0, so the whole of mainStream becomes the body.
  CompressStreamInPlace(mainStream, [this](double v) { Progress(v); });
  Progress(0);
  // When no page matched, the error is raised after the body has been written into mainStream.
  if (written == 0) {
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "Dokument %d ist nicht im aktuellem Druckjob enthalten.\rKeine Seite gespeichert",
                  documentNr);
    throw EKespError(buf);
  }
}

void TDruckJob::SaveDocumentToFile(const std::string& fileName, int documentNr) {
  TMemoryStream ms;
  SaveDocumentToStream(ms, documentNr);
  if (ms.Size() > kMaxBodySize) ThrowTooLarge();
  // Written only when SaveDocumentToStream returned, so an unknown document leaves the file
  // untouched.
  SafeWriteFile(fileName, ms.View());
}

}  // namespace kesp
