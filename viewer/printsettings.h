#pragma once
// The print module's user settings: where they live (the key
// "Software\KESP Software\DruckOption" with the sections "Druck" and
// "Toolbars"), their defaults, and the process-wide values through which the
// page views, the drawing code, the print dialog and the print run read
// them. The drawing switches live in the renderer's TDrawSettings
// (render/page/drawsettings.h); the rest here. User-interface thread only.
#include <QString>
#include <memory>

#include "common/settings.h"

namespace kesp {

inline constexpr const char* kDruckOptionKey = "Software\\KESP Software\\DruckOption";
// Older installations kept the subtree "DruckOption" below this key.
inline constexpr const char* kOldDruckOptionKey = "Software\\Dova\\Kesp";
inline constexpr const char* kSectionDruck = "Druck";
inline constexpr const char* kSectionToolbars = "Toolbars";
// Value name of the simple-text watermark's font.
inline constexpr const char* kWatermarkFontValue = "wmFontName";

// The print module's key. The first call in a process copies the old
// subtree when the key does not exist yet and the old key does (failures
// are ignored; tried once per process).
std::unique_ptr<TRegistrySettings> OpenPrintSettings();
// Lets the next OpenPrintSettings try the copy again (tests).
void ResetPrintSettingsMigration();

// Values shared by all viewers, the page views and the print run. Until a
// viewer reads the settings these in-memory defaults are in force.
struct TPrintModuleValues {
  int RollSpeed = 15;       // steps of the animated scroll to a page
  double MoveSpeed = 3.0;   // mouse panning factor; negative inverts
  bool PageSmooth = false;  // smooth (supersampled) page images on screen
  int Steuercodes = 0;      // control-code choice of the print dialog
  int TracePrinting = 0;    // 0 automatic, 1 on, 2 off
  int PrinterReset = 0;     // stored and shown only
};
TPrintModuleValues& PrintModuleValues();
// Restores the in-memory defaults here and in the drawing settings.
void ResetPrintModuleValues();

// What the thumbnail list reads besides the shared values.
struct TThumbnailListSettings {
  int DruckAlign = 3;
  int DruckSize = 100;
  bool DruckShow = true;
};

// Reads the values the thumbnail list reads when a viewer is created into
// the shared values (the last viewer created determines them).
// PageSmooth stays off unless smoothing is supported.
TThumbnailListSettings ReadPrintModuleSettings(bool smoothingSupported = true);

// Writes the values the options dialog writes when it closes; druRand is
// the viewer's margin width.
void WriteOptionsDialogSettings(int druRand);

// Last print-file directory (Dir).
QString ReadPrintSaveDir();
void WritePrintSaveDir(const QString& dir);

// Control-code choice, written by the print dialog when changed.
void WriteSteuercodes(int value);

}  // namespace kesp
