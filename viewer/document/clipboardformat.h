#pragma once
// The private clipboard format "QRM-DruckJob": documents copied between
// viewers, also between running instances of the program. The clipboard
// block is the payload length (u32, little-endian) followed by the payload,
// one document written as a bare job body.
//
// The format travels under the MIME type
//   application/x-qt-windows-mime;value="QRM-DruckJob"
// which Qt maps to the registered clipboard format of that name on Windows
// and to an X11 selection target of that name elsewhere, so every instance
// that registers the same name finds the same data.
#include <QByteArray>
#include <QString>
#include <memory>

namespace kesp {

class TDruckJob;
class TMemoryStream;

class TSpecialClipBoard {
 public:
  TSpecialClipBoard();

  QString FormatName() const { return fFormatName; }
  // Raises "KESP-ClipBoard ist bereits registriert, Namensänderung nicht
  // möglich!" for another name after registration; the same name is accepted.
  void SetFormatName(const QString& name);
  // Registers the name (the same name gives the same id in the process).
  void RegisterFormat();
  // The registered format id; 0 while not registered.
  unsigned ClipboardFormat() const { return fClipboardFormat; }
  QString MimeType() const;
  // Registered and the clipboard offers the format.
  bool HasFormat() const;

  // Raises "KESP-ClipBoard noch nicht registriert" when not registered.
  // Copies the whole stream from its start.
  void CopyStreamToClipBoard(TMemoryStream& stream);
  // The payload at position 0; nullptr without the format or when the block
  // is not sound (a length beyond the data).
  std::unique_ptr<TMemoryStream> PasteStreamFromClipBoard() const;

  // The block for a payload, and the payload of a block (nullopt-like empty
  // result flagged by ok=false when the block is not sound).
  static QByteArray MakeBlock(const char* data, qint64 size);
  static bool ReadBlock(const QByteArray& block, QByteArray& payload);

 private:
  unsigned fClipboardFormat = 0;
  QString fFormatName;
};

// The process-wide instance "DruckClipBoard" with the format "QRM-DruckJob",
// registered on first use.
TSpecialClipBoard& DruckClipBoard();

// The job's clipboard operations.
// Writes document documentNr (1-based; negative: the current one) as a bare
// body and hands it to the private clipboard (hourglass meanwhile).
void CopyDocumentToClipBoard(TDruckJob& job, int documentNr);
// True when the private clipboard holds a print job.
bool CanPasteFromClipBoard();
// Appends the pages of the clipboard's document; raises "Zwischenablage hat
// ein unbekanntes Format" when it holds none.
void PasteFromClipBoard(TDruckJob& job);

}  // namespace kesp
