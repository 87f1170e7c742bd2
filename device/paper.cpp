/*
 * Maps Windows paper codes to their sizes, IPP media names and PCL page-size codes through one
 * fixed table searched in order. Lookups go by code first and then by portrait size. IppMediaName
 * falls back to a name built from the dimensions when neither matches.
 */
#include "device/paper.h"

#include <cstdio>
#include <cstdlib>

namespace kesp {
namespace {

// Sizes in tenths of a millimetre; inch formats rounded to the nearest tenth.
const TPaperFormat kFormats[] = {
    {DMPAPER_LETTER, 2159, 2794, "na_letter_8.5x11in", 2, false},
    {DMPAPER_TABLOID, 2794, 4318, "na_ledger_11x17in", 6, false},
    {DMPAPER_LEDGER, 2794, 4318, "na_ledger_11x17in", 6, false},
    {DMPAPER_LEGAL, 2159, 3556, "na_legal_8.5x14in", 3, false},
    {DMPAPER_STATEMENT, 1397, 2159, "na_invoice_5.5x8.5in", 0, false},
    {DMPAPER_EXECUTIVE, 1842, 2667, "na_executive_7.25x10.5in", 1, false},
    {DMPAPER_A3, 2970, 4200, "iso_a3_297x420mm", 27, true},
    {DMPAPER_A4, 2100, 2970, "iso_a4_210x297mm", 26, true},
    {DMPAPER_A5, 1480, 2100, "iso_a5_148x210mm", 25, true},
    {DMPAPER_B4, 2500, 3530, "iso_b4_250x353mm", 0, true},
    {DMPAPER_B5, 1820, 2570, "jis_b5_182x257mm", 45, true},
    {DMPAPER_ENV_10, 1048, 2413, "na_number-10_4.125x9.5in", 81, false},
    {DMPAPER_ENV_DL, 1100, 2200, "iso_dl_110x220mm", 90, true},
    {DMPAPER_ENV_C5, 1620, 2290, "iso_c5_162x229mm", 91, true},
    {DMPAPER_ENV_B5, 1760, 2500, "iso_b5_176x250mm", 100, true},
    {DMPAPER_ENV_MONARCH, 984, 1905, "na_monarch_3.875x7.5in", 80, false},
    {DMPAPER_A6, 1050, 1480, "iso_a6_105x148mm", 24, true},
};

}  // namespace

std::optional<TPaperFormat> PaperFormat(int code) {
  for (const auto& f : kFormats)
    if (f.code == code) return f;
  return std::nullopt;
}

// Both sides must lie within 10 tenths (1 mm). The first match in table order wins, so 2794 x 4318
// yields the Tabloid entry, never Ledger.
std::optional<TPaperFormat> PaperFormatBySize(int width, int height) {
  for (const auto& f : kFormats)
    if (std::abs(f.width - width) <= 10 && std::abs(f.height - height) <= 10) return f;
  return std::nullopt;
}

std::string IppMediaName(int code, int width, int height) {
  if (auto f = PaperFormat(code)) return f->ippName;
  if (auto f = PaperFormatBySize(width, height)) return f->ippName;
  // %g drops trailing zeros: 1000 x 1500 gives custom_100x150mm_100x150mm, and a width of 1048
  // gives 104.8.
  char dims[64];
  std::snprintf(dims, sizeof dims, "%gx%gmm", width / 10.0, height / 10.0);
  return std::string("custom_") + dims + "_" + dims;
}

}  // namespace kesp
