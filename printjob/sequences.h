#pragma once
// The printer control sequences of a job: for (printer driver, paper bin) a
// raw sequence in escape notation. Stored in the print file as the "$DSS" block.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "printjob/streams.h"

namespace kesp {

class TPrinterDeviceSequenzes;

struct TEscItem {
  // bin number + driver number * 65536
  int32_t fKey = 0;
  std::string fValue;
  int32_t Key() const { return fKey; }
  const std::string& Value() const { return fValue; }
  // The value is empty after removing blanks.
  bool IsNull() const;
};

class TPrinterDeviceSequenzes {
 public:
  // Names are code page 1252 text, compared exactly; missing names are appended.
  void Add(std::string_view driverName, std::string_view binName, std::string_view sequence);
  // The stored text or "".
  std::string GetSequenz(std::string_view driverName, std::string_view binName) const;
  std::string GetSequenzID(int iDriver, int iBin) const;
  void Clear();
  // Number of bins x number of drivers.
  int Count() const {
    return static_cast<int>(fPaperSourceList.size() * fPrintDriverList.size());
  }
  // Entries with a value that is not blank (those the block stores).
  int SequenceCount() const;

  const std::vector<std::string>& PrintDriverList() const { return fPrintDriverList; }
  const std::vector<std::string>& PaperSourceList() const { return fPaperSourceList; }
  const std::vector<TEscItem>& EscObjects() const { return fESCObjects; }
  std::string fDefaultDriverName;
  // Counts changes of the table (entries added, replaced, cleared, loaded).
  uint64_t Revision() const { return fRevision; }

  // The block from its "$DSS" tag; clears the table first. The block the
  // table was read from last, when the table is unchanged since, is only
  // passed over (the documents of a reprint run all carry the same one).
  void LoadFromStream(TStream& s);
  void SaveToStream(TStream& s) const;

  static int32_t MakeKey(int iDriver, int iBin) {
    return static_cast<int32_t>(static_cast<uint32_t>(iBin) + static_cast<uint32_t>(iDriver) * 65536u);
  }

 private:
  void SetEntry(int32_t key, std::string value);

  std::vector<std::string> fPrintDriverList;
  std::vector<std::string> fPaperSourceList;
  std::vector<TEscItem> fESCObjects;
  std::unordered_map<int32_t, size_t> fByKey;
  uint64_t fRevision = 0;
  // The bytes of the block read last (from its tag to where reading ended)
  // and the revision reading gave; empty when not kept.
  std::string fReadBlock;
  uint64_t fReadRevision = 0;
};

// Lines of a text as a string list takes them (CR LF, CR or LF end a line).
std::vector<std::string> SplitLines(std::string_view text);
// Lines joined with CR LF, without a line break after the last.
std::string JoinLines(const std::vector<std::string>& lines);

}  // namespace kesp
