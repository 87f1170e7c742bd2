/*
 * Finds the paper sources a queue offers, matches job tray names to them, and keeps the per-queue
 * settings in the settings store. ReadQueueSources first tries the InputSlot choices of the
 * queue's PPD, parsing a PCL source number from each choice's code. Otherwise it uses the IPP
 * media-source values, or a fixed PCL tray list for a raw queue that names none. TrayChoiceFor
 * checks the stored tray table first and DefaultTrayChoice second. TSheetTrays::SourceOf turns
 * that choice into a PCL number, and MakeKey sums up table and sources so cached numbering can
 * tell when either changed.
 */
#include "device/queuesettings.h"

#include <QString>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <unistd.h>

#include "common/cp1252.h"
#include "common/settings.h"
#include "device/cups_ipp.h"
#include "device/queueinfo.h"

// The PPD interface of libcups is marked deprecated but is the only way to
// read a driver queue's InputSlot choices with their codes.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <cups/ppd.h>

namespace kesp {
namespace {

const QString kSection = QStringLiteral("Druck");

QString ValueName(const std::string& queue, const char* what) {
  return QStringLiteral("Drucker.%1.%2").arg(QString::fromStdString(queue), QString::fromLatin1(what));
}

// Lower-case letters and digits only ("Tray 2" -> "tray2").
std::string Folded(const std::string& s) {
  // Makes matching ignore case, blanks and punctuation: "Tray 2", "tray-2" and "TRAY2" all become
  // "tray2".
  std::string r;
  for (unsigned char c : s)
    if (std::isalnum(c)) r += char(std::tolower(c));
  return r;
}

// The first number in a name, -1 without one.
int NumberIn(const std::string& s) {
  for (size_t i = 0; i < s.size(); ++i)
    if (std::isdigit(static_cast<unsigned char>(s[i]))) {
      int v = 0;
      // At most four digits are read, so "Fach 123456" gives 1234 and v cannot overflow.
      for (size_t k = i; k < s.size() && k < i + 4 && std::isdigit(static_cast<unsigned char>(s[k])); ++k)
        v = v * 10 + (s[k] - '0');
      return v;
    }
  return -1;
}

// The PCL paper source number in a choice's code: "<</MediaPosition 1>>" (what
// the CUPS PCL driver turns into ESC&l1H) or a PCL command "&l1H".
int PclSourceOf(const char* code) {
  if (!code) return -1;
  const std::string c = code;
  int v = -1;
  size_t p = c.find("MediaPosition");
  if (p != std::string::npos) {
    // Skips the 13 letters of "MediaPosition"; the leading blank in the format allows spaces, so
    // "<</MediaPosition 4>>" gives 4.
    if (std::sscanf(c.c_str() + p + 13, " %d", &v) != 1) v = -1;
  } else if ((p = c.find("&l")) != std::string::npos) {
    char end = 0;
    // The character right after the number must be H, so "&l1S" or "&l2A" give -1.
    if (std::sscanf(c.c_str() + p + 2, "%d%c", &v, &end) != 2 || end != 'H') v = -1;
  }
  // 0 would eject the page without choosing a tray: the printer's own choice.
  return v > 0 && v < 100 ? v : -1;
}

// Words of German tray names and the choice words they mean.
struct TTrayWord {
  const char* word;
  const char* meaning;
};
constexpr TTrayWord kTrayWords[] = {
    {"manuell", "manual"},     {"hand", "manual"},     {"einzelblatt", "manual"},
    {"umschlag", "envelope"},  {"kuvert", "envelope"}, {"briefumschlag", "envelope"},
    {"automatisch", "auto"},   {"standard", "default"}};

}  // namespace

const TPaperSource* TQueueSources::Find(const std::string& choice) const {
  // The first source whose choice matches exactly wins.
  for (const auto& s : sources)
    if (s.choice == choice) return &s;
  return nullptr;
}

TQueueSources ReadQueueSources(const std::string& queue) {
  TQueueSources r;
  auto http = cupsx::Connect();
  if (!http) return r;
  char file[1024] = "";
  time_t modtime = 0;
  http_status_t st = cupsGetPPD3(http.get(), queue.c_str(), &modtime, file, sizeof file);
  // A non-OK status sends the lookup on to IPP; any temporary file name that was still written is
  // removed in both branches.
  if (st == HTTP_STATUS_OK && file[0]) {
    if (ppd_file_t* ppd = ppdOpenFile(file)) {
      if (ppd_option_t* o = ppdFindOption(ppd, "InputSlot")) {
        // Set as soon as the PPD has an InputSlot option, even one with no choices; such a queue
        // then returns with no sources and skips IPP.
        r.fromPpd = true;
        for (int i = 0; i < o->num_choices; ++i) {
          const ppd_choice_t& c = o->choices[i];
          // An empty display text falls back to the choice keyword.
          r.sources.push_back({c.choice, c.text[0] ? c.text : c.choice, PclSourceOf(c.code)});
        }
      }
      ppdClose(ppd);
    }
    unlink(file);
    if (r.fromPpd) return r;
  } else if (file[0]) {
    unlink(file);
  }
  TQueueInfo info;
  if (ReadQueueInfo(queue, info)) {
    // An IPP value serves as both choice and text and carries no PCL number.
    for (const auto& s : info.mediaSources) r.sources.push_back({s, s, -1});
    // A raw queue gets our own PCL: its paper sources are PCL's, chosen
    // only through its tray table.
    if (r.sources.empty() && info.raw) {
      r.sources = {{"Tray1", "Tray 1", 8},       {"Tray2", "Tray 2", 1},
                   {"Tray3", "Tray 3", 4},       {"Tray4", "Tray 4", 5},
                   {"Manual", "Manual Feed", 2}, {"Envelope", "Envelope Feed", 3}};
      // With matching by name off, DefaultTrayChoice returns empty, so only tray table entries
      // pick these sources.
      r.matchByName = false;
    }
  }
  return r;
}

// Tries, in order: exact folded name, a German tray word mapped to a choice starting with its
// meaning, then the tray name's number. "Fach 2" folds to "fach2" and matches no name or word, so
// number 2 picks Tray2. "Manuelle Zufuhr" contains "manuell" and picks a choice beginning
// "manual". If a word's meaning matches no choice, later words and the number are still tried.
std::string DefaultTrayChoice(const std::string& trayUtf8, const TQueueSources& sources) {
  const std::string tray = Folded(trayUtf8);
  if (tray.empty() || !sources.matchByName) return {};
  for (const auto& s : sources.sources)
    if (Folded(s.choice) == tray || Folded(s.text) == tray) return s.choice;
  for (const auto& w : kTrayWords)
    if (tray.find(w.word) != std::string::npos)
      for (const auto& s : sources.sources)
        if (Folded(s.choice).rfind(w.meaning, 0) == 0) return s.choice;
  const int n = NumberIn(trayUtf8);
  // A tray name without a digit cannot be matched by number.
  if (n < 0) return {};
  // "Fach 2" -> the source whose name carries the number 2 (Tray2, tray-2).
  for (const auto& s : sources.sources)
    if (NumberIn(s.choice) == n && Folded(s.choice).find("tray") != std::string::npos)
      return s.choice;
  // Fallback: any source whose choice or text carries the number, in source order.
  for (const auto& s : sources.sources)
    if (NumberIn(s.choice) == n || NumberIn(s.text) == n) return s.choice;
  return {};
}

std::string TQueueSettings::TrayChoice(const std::string& trayUtf8, bool* found) const {
  // Compares the unfolded UTF-8 names exactly; the first entry wins.
  for (const auto& [name, choice] : trays)
    if (name == trayUtf8) {
      if (found) *found = true;
      return choice;
    }
  if (found) *found = false;
  return {};
}

// An existing entry is changed in place, so the table keeps its order for MakeKey and for the
// stored list.
void TQueueSettings::SetTrayChoice(const std::string& trayUtf8, const std::string& choice) {
  for (auto& [name, c] : trays)
    if (name == trayUtf8) {
      c = choice;
      return;
    }
  trays.emplace_back(trayUtf8, choice);
}

std::string TrayChoiceFor(const TQueueSettings& settings, const TQueueSources& sources,
                          const std::string& trayUtf8, bool* known) {
  bool found = false;
  std::string choice = settings.TrayChoice(trayUtf8, &found);
  // An entry whose choice is empty still counts as found, so DefaultTrayChoice is not consulted
  // for it.
  if (!found) {
    choice = DefaultTrayChoice(trayUtf8, sources);
    found = !choice.empty();
  }
  if (known) *known = found;
  return choice;
}

int TSheetTrays::SourceOf(const std::string& binName, bool* known) const {
  bool found = false;
  std::string choice;
  // Job tray names arrive in code page 1252; an empty name stays unknown without a lookup.
  if (!binName.empty()) choice = TrayChoiceFor(settings, sources, Cp1252ToUtf8(binName), &found);
  if (known) *known = found;
  // A known but empty choice leaves the tray to the printer and yields -1. On a raw queue, "Fach
  // 2=Tray2" finds Tray2 and yields 1.
  const TPaperSource* s = found && !choice.empty() ? sources.Find(choice) : nullptr;
  return s && s->pclSource > 0 ? s->pclSource : -1;
}

void TSheetTrays::MakeKey() {
  // \x1f separates entries and \x1e separates the table from the sources. Callers must rebuild the
  // key after changing either, because JobSheetNumbering compares it to decide whether its cache
  // still fits.
  key = queue;
  for (const auto& [tray, choice] : settings.trays) key += '\x1f' + tray + '=' + choice;
  key += '\x1e';
  for (const auto& s : sources.sources) key += '\x1f' + s.choice + '=' + std::to_string(s.pclSource);
}

bool ParseTrayAssignment(const std::string& text, std::string& tray, std::string& choice) {
  const size_t eq = text.rfind('=');
  // A name is required, but the choice may be empty: "Fach=" gives an empty choice.
  if (eq == std::string::npos || eq == 0) return false;
  tray = text.substr(0, eq);
  choice = text.substr(eq + 1);
  return true;
}

TQueueSettings ReadQueueSettings(const std::string& queue) {
  TQueueSettings s;
  // An empty queue name returns the defaults without opening the store.
  if (queue.empty()) return s;
  TRegistrySettings reg{QString::fromLatin1(kQueueSettingsKey)};
  s.driverName = reg.ReadString(kSection, ValueName(queue, "Treiber"), {}).trimmed().toStdString();
  s.pclPrinter = reg.ReadBool(kSection, ValueName(queue, "PCL"), false);
  const QString list = reg.ReadString(kSection, ValueName(queue, "Faecher"), {});
  for (const QString& line : list.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    std::string tray, choice;
    // Lines without a usable "=" are dropped silently.
    if (ParseTrayAssignment(line.toStdString(), tray, choice)) s.trays.emplace_back(tray, choice);
  }
  return s;
}

void WriteQueueSettings(const std::string& queue, const TQueueSettings& s) {
  if (queue.empty()) return;
  TRegistrySettings reg{QString::fromLatin1(kQueueSettingsKey)};
  // Line breaks become blanks so one value cannot split into several table lines when read back.
  auto line = [](std::string t) {
    std::replace(t.begin(), t.end(), '\n', ' ');
    std::replace(t.begin(), t.end(), '\r', ' ');
    return t;
  };
  // An empty driver name removes the value, so reading it back gives empty again.
  if (s.driverName.empty())
    reg.DeleteKey(kSection, ValueName(queue, "Treiber"));
  else
    reg.WriteString(kSection, ValueName(queue, "Treiber"), QString::fromStdString(line(s.driverName)));
  reg.WriteBool(kSection, ValueName(queue, "PCL"), s.pclPrinter);
  QString list;
  for (const auto& [tray, choice] : s.trays)
    list += QString::fromStdString(line(tray) + "=" + line(choice)) + QLatin1Char('\n');
  reg.WriteString(kSection, ValueName(queue, "Faecher"), list);
  // Flushes the written values to the store.
  reg.Sync();
}

}  // namespace kesp

#pragma GCC diagnostic pop
