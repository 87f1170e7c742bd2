/*
 * Keeps a table of control sequences keyed by a driver index and a bin index, with two name lists
 * that turn names into those indices, and reads and writes the table as a tagged block whose end
 * offsets are patched in after writing. fByKey maps each key to its slot in fESCObjects, so each
 * key has one entry and entries keep their insertion order. Entry changes go through SetEntry and
 * Clear, which both draw a new process-wide revision. LoadFromStream uses that revision, together
 * with the raw bytes it read last, to pass over an identical block without parsing it again.
 */
#include "printjob/sequences.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace kesp {

namespace {

// A linear scan with exact byte comparison that returns the first match, so a duplicated name
// resolves to its lower index; returns -1 when the name is absent.
int IndexOfExact(const std::vector<std::string>& list, std::string_view name) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] == name) return static_cast<int>(i);
  return -1;
}

}  // namespace

// Compares as unsigned, so bytes 0x80 and above count as text and not as blanks; an empty value is
// null as well, since all_of over an empty range is true.
bool TEscItem::IsNull() const {
  return std::all_of(fValue.begin(), fValue.end(),
                     [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

// A trailing break adds no empty line, so "a" CR LF "b" CR LF gives {a, b} and empty text gives no
// lines; CR CR gives two empty lines, because each CR ends a line.
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t i = 0;
  while (i < text.size()) {
    size_t j = i;
    while (j < text.size() && text[j] != '\r' && text[j] != '\n') ++j;
    lines.emplace_back(text.substr(i, j - i));
    // A CR followed by LF is consumed as one break, while LF followed by CR is two.
    if (j < text.size() && text[j] == '\r') ++j;
    if (j < text.size() && text[j] == '\n') ++j;
    i = j;
  }
  return lines;
}

// A round trip through SplitLines drops a last empty line: {a, ""} joins to "a" CR LF, which
// splits back to {a}.
std::string JoinLines(const std::vector<std::string>& lines) {
  std::string s;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) s += "\r\n";
    s += lines[i];
  }
  return s;
}

// Revisions are unique across tables, so a table in the place of another never looks unchanged.
static uint64_t NextSequenceRevision() {
  // Shared by all tables and threads; the first value drawn is 1, so no drawn revision equals the
  // 0 of a new table.
  static std::atomic<uint64_t> counter{0};
  return ++counter;
}

// Bumps the revision even when the value is unchanged. An existing key keeps its slot and
// position; a new key is appended and its slot recorded.
void TPrinterDeviceSequenzes::SetEntry(int32_t key, std::string value) {
  fRevision = NextSequenceRevision();
  auto it = fByKey.find(key);
  if (it != fByKey.end()) {
    fESCObjects[it->second].fValue = std::move(value);
    return;
  }
  fByKey.emplace(key, fESCObjects.size());
  fESCObjects.push_back({key, std::move(value)});
}

// Unknown names are appended before the key is built, so the key uses their new indices: a second
// driver with the first bin gives MakeKey(1, 0) = 65536.
void TPrinterDeviceSequenzes::Add(std::string_view driverName, std::string_view binName,
                                  std::string_view sequence) {
  int d = IndexOfExact(fPrintDriverList, driverName);
  if (d < 0) {
    d = static_cast<int>(fPrintDriverList.size());
    fPrintDriverList.emplace_back(driverName);
  }
  int b = IndexOfExact(fPaperSourceList, binName);
  if (b < 0) {
    b = static_cast<int>(fPaperSourceList.size());
    fPaperSourceList.emplace_back(binName);
  }
  SetEntry(MakeKey(d, b), std::string(sequence));
}

// An absent key gives an empty string, which looks the same as a stored empty value.
std::string TPrinterDeviceSequenzes::GetSequenzID(int iDriver, int iBin) const {
  auto it = fByKey.find(MakeKey(iDriver, iBin));
  return it == fByKey.end() ? std::string() : fESCObjects[it->second].fValue;
}

// If either name is unknown, the result is empty without a lookup.
std::string TPrinterDeviceSequenzes::GetSequenz(std::string_view driverName,
                                                std::string_view binName) const {
  int d = IndexOfExact(fPrintDriverList, driverName);
  int b = IndexOfExact(fPaperSourceList, binName);
  if (d < 0 || b < 0) return {};
  return GetSequenzID(d, b);
}

// The new revision no longer matches fReadRevision, so the kept block cannot cause a skip after
// this call.
void TPrinterDeviceSequenzes::Clear() {
  fRevision = NextSequenceRevision();
  fPrintDriverList.clear();
  fPaperSourceList.clear();
  fESCObjects.clear();
  fByKey.clear();
}

// This is the number of records SaveToStream writes, and it stores the same number in front of
// them.
int TPrinterDeviceSequenzes::SequenceCount() const {
  return static_cast<int>(std::count_if(fESCObjects.begin(), fESCObjects.end(),
                                        [](const TEscItem& e) { return !e.IsNull(); }));
}

void TPrinterDeviceSequenzes::LoadFromStream(TStream& s) {
  // Blocks larger than this are parsed but not kept, which bounds the copy each table holds.
  constexpr size_t kMaxKeptBlock = 64 * 1024;
  const int64_t blockStart = s.Position();
  const uint8_t* mem = s.Memory();
  // The skip needs contiguous memory, a kept block, no table change since it was read and the same
  // bytes at the position; a file or windowed stream always parses.
  if (mem && !fReadBlock.empty() && fReadRevision == fRevision &&
      s.Remaining() >= static_cast<int64_t>(fReadBlock.size()) &&
      std::memcmp(mem + blockStart, fReadBlock.data(), fReadBlock.size()) == 0) {
    // the same bytes would give the same table and end at the same place
    s.SetPosition(blockStart + static_cast<int64_t>(fReadBlock.size()));
    return;
  }
  // Clears before the tag check, so a read that throws leaves an empty or partly filled table and
  // no kept block.
  Clear();
  fReadBlock.clear();
  char tag[4];
  s.ReadBuffer(tag, 4);
  if (std::memcmp(tag, "$DSS", 4) != 0) TStream::ThrowReadError();
  // An absolute stream position, as SaveToStream writes it, not an offset from the tag.
  int32_t blockEnd = s.ReadI32();
  fPrintDriverList = SplitLines(s.ReadString());
  fPaperSourceList = SplitLines(s.ReadString());
  int64_t listStart = s.Position();
  int32_t listEnd = s.ReadI32();
  int32_t count = s.ReadI32();
  for (int32_t i = 0; i < count; ++i) {
    int32_t key = s.ReadI32();
    uint16_t n = s.ReadU16();
    // Checks that the value and its NUL are present before allocating, so a damaged length throws
    // EReadError.
    s.RequireRemaining(int64_t(n) + 1);
    std::string value(n, '\0');
    s.ReadBuffer(value.data(), n);
    s.ReadU8();  // NUL
    // A key repeated in the block overwrites the earlier value in the same slot.
    SetEntry(key, std::move(value));
  }
  // Taking the larger of the recorded end and the current position means a too-small end never
  // rereads entries, while a larger one passes over bytes that follow the entries.
  s.SeekRecordEnd(std::max<int64_t>(listEnd, s.Position()), listStart + 4);
  s.SeekRecordEnd(std::max<int64_t>(blockEnd, s.Position()), blockStart + 8);
  const int64_t end = s.Position();
  // The bytes are kept only while the stream still exposes the same memory, so the copy is exactly
  // what was just parsed.
  if (mem && s.Memory() == mem && end <= s.Size() && end - blockStart <= static_cast<int64_t>(kMaxKeptBlock)) {
    fReadBlock.assign(reinterpret_cast<const char*>(mem + blockStart), static_cast<size_t>(end - blockStart));
    fReadRevision = fRevision;
  }
}

void TPrinterDeviceSequenzes::SaveToStream(TStream& s) const {
  s.WriteBuffer("$DSS", 4);
  // Both end fields are written as 0 first and patched once the final position is known.
  int64_t blockEndAt = s.Position();
  s.WriteI32(0);
  s.WriteString(JoinLines(fPrintDriverList));
  s.WriteString(JoinLines(fPaperSourceList));
  int64_t listEndAt = s.Position();
  s.WriteI32(0);
  s.WriteI32(SequenceCount());
  for (const auto& e : fESCObjects) {
    if (e.IsNull()) continue;
    // Values longer than 65535 bytes are cut to fit the 16-bit length field.
    size_t n = std::min<size_t>(e.fValue.size(), 0xFFFF);
    s.WriteI32(e.fKey);
    s.WriteU16(static_cast<uint16_t>(n));
    s.WriteBuffer(e.fValue.data(), static_cast<int64_t>(n));
    s.WriteU8(0);
  }
  int64_t end = s.Position();
  s.SetPosition(listEndAt);
  s.WriteI32(static_cast<int32_t>(end));
  s.SetPosition(blockEndAt);
  s.WriteI32(static_cast<int32_t>(end));
  // Goes back to the end so that the next write comes after the block.
  s.SetPosition(end);
}

}  // namespace kesp

