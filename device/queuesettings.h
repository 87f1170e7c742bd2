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
  bool operator==(const TPaperSource&) const = default;
};

// The paper sources of a queue. A raw queue that names none takes those of
// the PCL printers we write for (Tray1..Tray4, Manual, Envelope with the PCL
// paper source numbers of the CUPS Generic PCL driver), chosen only through
// its tray table: the job's own control sequences select the trays there
// unless the office says otherwise. fromPpd tells whether they are InputSlot
// choices of its PPD (job option InputSlot) or IPP media-source values.
struct TQueueSources {
  std::vector<TPaperSource> sources;
  bool fromPpd = false;
  // The job's tray names choose among them by name or number
  // (DefaultTrayChoice); false: only through the queue's tray table.
  bool matchByName = true;
  bool operator==(const TQueueSources&) const = default;
  const TPaperSource* Find(const std::string& choice) const;
};
TQueueSources ReadQueueSources(const std::string& queue);

// The paper source whose name or number matches a job's tray name ("Fach 2",
// "Schacht 2", "Tray 2" -> Tray2 / tray-2; "Manuell" -> Manual); empty when
// none does or the sources are not matched by name.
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

// The paper source choice for a job's tray name (UTF-8): the table's entry,
// else DefaultTrayChoice. known tells whether either named one (an entry may
// leave the tray to the printer with an empty choice); without, the page
// keeps the source of the page before.
std::string TrayChoiceFor(const TQueueSettings& settings, const TQueueSources& sources,
                          const std::string& trayUtf8, bool* known = nullptr);

// The paper source commands a queue taking our own PCL gets for the job's
// tray names, for the sheet numbering: the choice of its tray table, else
// the source matching the name (TrayChoiceFor), and that choice's PCL paper
// source number.
struct TSheetTrays {
  std::string queue;
  TQueueSettings settings;  // only the tray table counts
  TQueueSources sources;
  // Identity of what the numbering is made from (queue, table, sources).
  std::string key;

  // The PCL paper source a page of this tray (code page 1252) is printed
  // from: -1 when its choice has no PCL number or leaves the tray to the
  // printer; known is false when the tray keeps the source of the page
  // before (an empty name, or one neither the table nor a source names).
  int SourceOf(const std::string& binName, bool* known) const;
  void MakeKey();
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
