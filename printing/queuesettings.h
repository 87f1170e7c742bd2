#pragma once
// What the office decided for each CUPS queue, kept with the print module's
// settings: the printer driver name the job's control sequences and sheet
// numbering use on this queue, whether the queue is a PCL printer that takes
// our own PCL as raw data, and the table from the job's tray names to the
// queue's paper sources. Also the paper sources a queue offers (its PPD's
// InputSlot choices, or its IPP media-source values) and the default choice
// for a tray name.
#include <string>
#include <utility>
#include <vector>

namespace kesp {

// Settings key of the print module; the queue values live in its section "Druck".
inline constexpr const char* kQueueSettingsKey = "Software\\KESP Software\\DruckOption";

struct TPaperSource {
  std::string choice;  // InputSlot choice ("Tray2") or media-source value ("tray-2")
  std::string text;    // what the operator reads ("Tray 2")
  int pclSource = -1;  // PCL paper source number of the choice (ESC&l#H), -1 unknown
};

// The paper sources of a queue. fromPpd tells whether they are InputSlot
// choices of its PPD (job option InputSlot) or IPP media-source values.
struct TQueueSources {
  std::vector<TPaperSource> sources;
  bool fromPpd = false;
  const TPaperSource* Find(const std::string& choice) const;
};
TQueueSources ReadQueueSources(const std::string& queue);

// The paper source whose name or number matches a job's tray name ("Fach 2",
// "Schacht 2", "Tray 2" -> Tray2 / tray-2; "Manuell" -> Manual); empty when
// none does.
std::string DefaultTrayChoice(const std::string& trayUtf8, const TQueueSources& sources);

struct TQueueSettings {
  std::string driverName;  // UTF-8; empty: the queue's make-and-model
  bool pclPrinter = false;
  // Job tray name (UTF-8) -> paper source choice; an empty choice leaves the
  // tray to the printer.
  std::vector<std::pair<std::string, std::string>> trays;

  // The stored choice for a tray name; found is false without an entry.
  std::string TrayChoice(const std::string& trayUtf8, bool* found = nullptr) const;
  void SetTrayChoice(const std::string& trayUtf8, const std::string& choice);
};

// Read and written under kQueueSettingsKey, section "Druck", values
// "Drucker.<queue>.Treiber", "Drucker.<queue>.PCL" and "Drucker.<queue>.Faecher"
// (one "NAME=WAHL" per line).
TQueueSettings ReadQueueSettings(const std::string& queue);
void WriteQueueSettings(const std::string& queue, const TQueueSettings& settings);

// "NAME=WAHL" (the last "=" separates, so tray names may contain one);
// false when there is no "=" or no name.
bool ParseTrayAssignment(const std::string& text, std::string& tray, std::string& choice);

}  // namespace kesp
