/*
 * Opens, migrates, reads and writes the print module's settings, and holds the process-wide print
 * values. OpenPrintSettings is the only way in: its first call per process copies an older
 * settings subtree into the new key if the new key is still empty. The read and write functions
 * then move values between that key and two shared structures, PrintModuleValues and the
 * renderer's DrawSettings. Reading overwrites both structures, so values changed in memory and not
 * yet written are lost.
 */
#include "viewer/printsettings.h"

#include <QSettings>
#include <cmath>
#include <mutex>

#include "common/cp1252.h"
#include "render/page/drawsettings.h"

namespace kesp {

namespace {

std::mutex gMigrationMutex;
// Set once the migration has been attempted, whatever its result. Guarded by gMigrationMutex.
bool gMigrationTried = false;

QString S(const char* s) { return QString::fromLatin1(s); }

// Group below which a key's values live in its settings file.
QString GroupOf(const QString& key) {
  // Only the prefix is used, as the INI group under which the key's values are stored.
  QString org, prefix;
  TRegistrySettings::MapKey(key, org, prefix);
  return prefix;
}

// Copies values only when the new group has no keys at all and the old group has some. It never
// overwrites existing settings, and it runs at most once per process because of OpenPrintSettings.
void CopyOldSubtree() {
  const QString newKey = S(kDruckOptionKey), oldKey = S(kOldDruckOptionKey);
  TRegistrySettings newLocation(newKey), oldLocation(oldKey);
  QSettings dest(newLocation.FileName(), QSettings::IniFormat);
  const QString destGroup = GroupOf(newKey);
  dest.beginGroup(destGroup);
  const bool newExists = !dest.allKeys().isEmpty();
  dest.endGroup();
  if (newExists) return;
  QSettings source(oldLocation.FileName(), QSettings::IniFormat);
  const QString oldGroup = GroupOf(oldKey);
  source.beginGroup(oldGroup);
  const bool oldExists = !source.allKeys().isEmpty();
  source.endGroup();
  if (!oldExists) return;
  // The old layout nested the values one level deeper, under DruckOption. They are copied flat
  // into the new group's root.
  source.beginGroup(oldGroup + QStringLiteral("/DruckOption"));
  const QStringList keys = source.allKeys();
  for (const QString& k : keys) dest.setValue(destGroup + QLatin1Char('/') + k, source.value(k));
  source.endGroup();
  dest.sync();
}

}  // namespace

std::unique_ptr<TRegistrySettings> OpenPrintSettings() {
  {
    std::lock_guard<std::mutex> lock(gMigrationMutex);
    if (!gMigrationTried) {
      // Set before the attempt, so a copy that throws is not retried on later calls.
      gMigrationTried = true;
      try {
        CopyOldSubtree();
      } catch (...) {
        // a failed copy leaves the defaults
      }
    }
  }
  return std::make_unique<TRegistrySettings>(S(kDruckOptionKey));
}

void ResetPrintSettingsMigration() {
  std::lock_guard<std::mutex> lock(gMigrationMutex);
  gMigrationTried = false;
}

TPrintModuleValues& PrintModuleValues() {
  static TPrintModuleValues values;
  return values;
}

void ResetPrintModuleValues() {
  PrintModuleValues() = TPrintModuleValues();
  TDrawSettings& d = DrawSettings();
  // The two diagnostic switches survive the reset. Every other drawing setting returns to its
  // default.
  const bool overlay = d.DiagnosticOverlay, offset = d.PrinterOffsetView;
  d = TDrawSettings();
  d.DiagnosticOverlay = overlay;
  d.PrinterOffsetView = offset;
}

TThumbnailListSettings ReadPrintModuleSettings(bool smoothingSupported) {
  auto reg = OpenPrintSettings();
  const QString sec = S(kSectionDruck);
  TThumbnailListSettings r;
  r.DruckAlign = reg->ReadInteger(sec, QStringLiteral("DruckAlign"), 3);
  r.DruckSize = reg->ReadInteger(sec, QStringLiteral("DruckSize"), 100);
  r.DruckShow = reg->ReadBool(sec, QStringLiteral("DruckShow"), true);

  TPrintModuleValues& v = PrintModuleValues();
  v.RollSpeed = reg->ReadInteger(sec, QStringLiteral("RollSpeed"), 30);
  // Stored as tenths in an integer: a stored 30 gives 3.0, and the default gives 3.0 as well.
  v.MoveSpeed = reg->ReadInteger(sec, QStringLiteral("MoveSpeed"), 30) / 10.0;
  // When smoothing is unsupported, the stored value is not read and stays off.
  v.PageSmooth = smoothingSupported && reg->ReadBool(sec, QStringLiteral("PageSmooth"), false);
  v.Steuercodes = reg->ReadInteger(sec, QStringLiteral("Steuercodes"), 0);
  v.TracePrinting = reg->ReadInteger(sec, QStringLiteral("TracePrinting"), 0);
  v.PrinterReset = reg->ReadInteger(sec, QStringLiteral("PrinterReset"), 0);

  TDrawSettings& d = DrawSettings();
  d.ShadSoftware = reg->ReadBool(sec, QStringLiteral("ShadSoftware"), false);
  d.WatermarkLightness = reg->ReadInteger(sec, QStringLiteral("WatermarkLightness"), 0);
  d.Raster2 = reg->ReadBool(sec, QStringLiteral("Raster2"), true);
  d.PrintFontsBlack = reg->ReadBool(sec, QStringLiteral("PrintFontsBlack"), false);
  d.wmSimple = reg->ReadInteger(sec, QStringLiteral("wmSimple"), 0);
  d.wmLeft = reg->ReadInteger(sec, QStringLiteral("wmLeft"), 10);
  d.wmTop = reg->ReadInteger(sec, QStringLiteral("wmTop"), 10);
  // The font name is held as CP1252 text in the drawing settings and converted from the settings'
  // QString.
  d.wmFontName = QStringToCp1252(reg->ReadString(sec, S(kWatermarkFontValue), QStringLiteral("Tahoma")));
  d.wmSize = reg->ReadInteger(sec, QStringLiteral("wmSize"), 10);
  d.ExtendedInfo.left = reg->ReadInteger(sec, QStringLiteral("ExtendedInfo.left"), 60);
  d.ExtendedInfo.bottom = reg->ReadInteger(sec, QStringLiteral("ExtendedInfo.bottom"), 100);
  d.ExtendedInfo.Rotation = reg->ReadInteger(sec, QStringLiteral("ExtendedInfo.Rotation"), 450);
  d.ExtendedInfo.FontHeight = reg->ReadInteger(sec, QStringLiteral("ExtendedInfo.FontHeight"), 20);
  d.ExtendedInfo.Color = static_cast<TColor>(reg->ReadInteger(sec, QStringLiteral("ExtendedInfo.Color"), 0));
  return r;
}

void WriteOptionsDialogSettings(int druRand) {
  auto reg = OpenPrintSettings();
  const QString sec = S(kSectionDruck);
  const TPrintModuleValues& v = PrintModuleValues();
  const TDrawSettings& d = DrawSettings();
  reg->WriteInteger(sec, QStringLiteral("DruRand"), druRand);
  reg->WriteInteger(sec, QStringLiteral("RollSpeed"), v.RollSpeed);
  // The inverse of the read scaling, rounded: 3.0 becomes 30, and −1.25 becomes −13 because lround
  // rounds halves away from zero.
  reg->WriteInteger(sec, QStringLiteral("MoveSpeed"), static_cast<int>(std::lround(v.MoveSpeed * 10)));
  reg->WriteBool(sec, QStringLiteral("ShadSoftware"), d.ShadSoftware);
  reg->WriteInteger(sec, QStringLiteral("WatermarkLightness"), d.WatermarkLightness);
  reg->WriteBool(sec, QStringLiteral("Raster2"), d.Raster2);
  reg->WriteBool(sec, QStringLiteral("PrintFontsBlack"), d.PrintFontsBlack);
  reg->WriteInteger(sec, QStringLiteral("wmSimple"), d.wmSimple);
  reg->WriteInteger(sec, QStringLiteral("wmLeft"), d.wmLeft);
  reg->WriteInteger(sec, QStringLiteral("wmTop"), d.wmTop);
  reg->WriteString(sec, S(kWatermarkFontValue), Cp1252ToQString(d.wmFontName));
  reg->WriteInteger(sec, QStringLiteral("wmSize"), d.wmSize);
  reg->WriteInteger(sec, QStringLiteral("TracePrinting"), v.TracePrinting);
  reg->WriteInteger(sec, QStringLiteral("PrinterReset"), v.PrinterReset);
  // Sync flushes the values to storage before the settings object is released.
  reg->Sync();
}

QString ReadPrintSaveDir() {
  return OpenPrintSettings()->ReadString(S(kSectionDruck), QStringLiteral("Dir"), QString());
}

void WritePrintSaveDir(const QString& dir) {
  auto reg = OpenPrintSettings();
  reg->WriteString(S(kSectionDruck), QStringLiteral("Dir"), dir);
  reg->Sync();
}

void WriteSteuercodes(int value) {
  PrintModuleValues().Steuercodes = value;
  auto reg = OpenPrintSettings();
  reg->WriteInteger(S(kSectionDruck), QStringLiteral("Steuercodes"), value);
  reg->Sync();
}

}  // namespace kesp
