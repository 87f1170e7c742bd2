#pragma once
// Paper formats: the Windows paper codes that print files and device modes
// carry, their sizes, their IPP media names and the PCL page-size codes.
#include <cstdint>
#include <optional>
#include <string>

namespace kesp {

// Paper codes of the device mode (DMPAPER_*).
enum : int16_t {
  DMPAPER_LETTER = 1,
  DMPAPER_TABLOID = 3,
  DMPAPER_LEDGER = 4,
  DMPAPER_LEGAL = 5,
  DMPAPER_STATEMENT = 6,
  DMPAPER_EXECUTIVE = 7,
  DMPAPER_A3 = 8,
  DMPAPER_A4 = 9,
  DMPAPER_A5 = 11,
  DMPAPER_B4 = 12,
  DMPAPER_B5 = 13,
  DMPAPER_ENV_10 = 20,
  DMPAPER_ENV_DL = 27,
  DMPAPER_ENV_C5 = 28,
  DMPAPER_ENV_B5 = 34,
  DMPAPER_ENV_MONARCH = 37,
  DMPAPER_A6 = 70,
  DMPAPER_USER = 256,
};

// Orientation codes of the device mode.
enum : int16_t { DMORIENT_PORTRAIT = 1, DMORIENT_LANDSCAPE = 2 };

struct TPaperFormat {
  int16_t code = 0;      // DMPAPER_*
  int width = 0;         // portrait width, tenths of a millimetre
  int height = 0;        // portrait height, tenths of a millimetre
  const char* ippName = nullptr;  // PWG media name
  int pclCode = 0;       // PCL page size (ESC&l#A), 0 = none
  bool metric = true;    // decides the PCL logical page offset
};

// The format of a known paper code, nothing for unknown codes and DMPAPER_USER.
std::optional<TPaperFormat> PaperFormat(int code);

// The known format whose size matches width x height (portrait, tenths of a
// millimetre, within 1 mm), if any.
std::optional<TPaperFormat> PaperFormatBySize(int width, int height);

// IPP media keyword for a paper: the known name, or a self-describing custom
// name for other sizes ("custom_WxHmm_WxHmm").
std::string IppMediaName(int code, int width, int height);

}  // namespace kesp
