#pragma once
// The spreadsheet file of the grid export: records of the binary Excel
// worksheet format (16-bit type, 16-bit data length, data; little-endian):
// beginning of file 0x0809, dimensions 0x0000, number formats 0x001E,
// numbers 0x0003, integers 0x0002, texts 0x0204 (8-bit code page 1252, at
// most 247 characters), end of file 0x000A.
#include <QString>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <string>

namespace kesp {

class TSafeFile;
struct TFieldInfo;

// Longest text a text cell holds; longer texts are cut.
inline constexpr int kXlsMaxText = 247;
// Rows of records below the caption row.
inline constexpr int kXlsMaxRecords = 65535;

class TXLSWriter {
 public:
  // Writes into the bytes kept here (Bytes()).
  TXLSWriter();
  // Writes through a file that is replaced as a whole (common/safefile.h).
  explicit TXLSWriter(TSafeFile& file);
  ~TXLSWriter();

  uint16_t maxCols = 100;
  uint16_t maxRows = 65535;

  void WriteBOF();
  void WriteDimension();
  void WriteFormat(const std::string& format);  // code page 1252, at most 255 bytes
  void CellDouble(uint16_t row, uint16_t col, uint8_t attr0, uint8_t formatIndex, double value);
  void CellWord(uint16_t row, uint16_t col, uint8_t attr0, uint16_t value);
  void CellStr(uint16_t row, uint16_t col, uint8_t attr0, const std::string& text);  // code page 1252
  // A field's value as the grid export writes it (null values: nothing).
  void WriteField(uint16_t row, uint16_t col, uint8_t formatIndex, const TFieldInfo& field, const QVariant& value);
  void WriteEOF();

  // Sends what is buffered to the file.
  void Flush();
  const std::string& Bytes() const { return fBuf; }

 private:
  void Record(uint16_t type, uint16_t length);
  void U16(uint16_t v);

  TSafeFile* fFile = nullptr;
  std::string fBuf;
};

// A display format converted for the spreadsheet: outside double-quoted
// parts "." and "," are exchanged; in each ";" section without a double
// quote every run of characters other than "#+,-._" and digits is put in
// double quotes; a result starting with "D" gets "\"D \"" for its first two
// characters.
QString ConvertDisplayFormat(const QString& format);

// The text of a text cell: carriage returns removed, double quotes turned
// into "´".
QString XlsCellText(const QString& text);

}  // namespace kesp
