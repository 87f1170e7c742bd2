#pragma once
// Small types of the viewer: the option set hosts restrict it with, the kind
// of document shown, the message texts and the number format of captions.
#include <QString>
#include <QVariant>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/errors.h"

namespace kesp {

enum TDruckViewerOption {
  dvo_canSaveFile = 0,
  dvo_canLoadFile,
  dvo_canPrint,
  dvo_ShowToolBar,
  dvo_canNoPreview,
  dvo_NoCopy,
  dvo_NoPaste,
  dvo_NoCut,
  dvo_CanEdit,
};

// A set of TDruckViewerOption, bit n for member n.
class TDruckViewerOptions {
 public:
  constexpr TDruckViewerOptions() = default;
  constexpr TDruckViewerOptions(std::initializer_list<TDruckViewerOption> l) {
    for (auto o : l) fBits |= 1u << o;
  }
  static constexpr TDruckViewerOptions FromBits(unsigned bits) {
    TDruckViewerOptions r;
    r.fBits = bits & 0x1FF;
    return r;
  }
  static constexpr TDruckViewerOptions All() { return FromBits(0x1FF); }
  // [dvo_canSaveFile, dvo_canLoadFile, dvo_canPrint, dvo_ShowToolBar]
  static constexpr TDruckViewerOptions Default() {
    return {dvo_canSaveFile, dvo_canLoadFile, dvo_canPrint, dvo_ShowToolBar};
  }
  constexpr bool Has(TDruckViewerOption o) const { return (fBits >> o) & 1u; }
  constexpr void Include(TDruckViewerOption o) { fBits |= 1u << o; }
  constexpr void Exclude(TDruckViewerOption o) { fBits &= ~(1u << o); }
  constexpr unsigned Bits() const { return fBits; }
  constexpr bool operator==(const TDruckViewerOptions&) const = default;

 private:
  unsigned fBits = 0;
};

// What the viewer shows (DruckJobType).
enum TDruckJobType : int16_t { djtKesp = 0, djtPDF = 1, djtUnknown = 2 };

// "KESP-Dokument", "PDF-Dokument", "(unbekanntes Formal)".
std::string DruckJobTypeText(int type);

// The type of the bytes at the start of a stream: "?QRMDJ" is a print
// file, "?PDF" a PDF ("?" any byte); anything else counts as a print file.
TDruckJobType DetectDruckJobType(const char* bytes, int64_t count);

// An operation that needs another kind of document than the one shown:
// "Ungültiger Dokumenttyp " + shown type + "\r\rErwarteter Typ:" + "\r" + each expected type.
class EInvalidDocumentType : public EKespError {
 public:
  EInvalidDocumentType(int shown, const std::vector<int>& expected);
};

// Message texts of the commands (Tprn_Data.MessageList).
namespace msg {
inline constexpr const char* AllOrActive = "Nur das aktive Dokument oder alle?";
inline constexpr const char* PageNumber = "Seite %d";
inline constexpr const char* PageNumberExt = "%s[%.0n/%.0n]\rSeite %.0n von %.0n";
inline constexpr const char* PageNumberHint = "%s\r\rDokument %.0n von %.0n\rSeite %.0n von %.0n";
inline constexpr const char* NotSupported = "Sorry, von dieser Version nicht unterstützt!";
inline constexpr const char* DocumentCopied = "Das Einzeldokument wurde in die Zwischenablage kopiert.";
inline constexpr const char* PasteQuestion = "Dokument aus der Zwischenablage einfügen?";
inline constexpr const char* UnknownClipboard = "Zwischenablage hat ein unbekanntes Format";
inline constexpr const char* OverwriteFile = "Soll die Datei \"%s\" überschrieben werden?";
inline constexpr const char* PdfViewFailed =
    "Fehler beim Erzeugen der Acrobat Reader Instanz.\rEvtl. ist auf diesem Computer kein Acrobat Reader installiert.";
}  // namespace msg

// Delphi's "%.0n": the number rounded, with the German thousands separator ("25.000").
QString FormatN(double value);

// Fills a Delphi format of %s, %d and %.0n items from args in order;
// "%%" gives "%".
QString FormatDelphi(const QString& format, const QVariantList& args);

// "\r" (and "\r\n") of a message text as a line break.
QString LineBreaks(QString text);

}  // namespace kesp
