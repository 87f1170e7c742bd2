/*
 * Tests the document type check on a file's first bytes, the type texts and the error text for a
 * wrong type, number formatting in the Delphi style, and the viewer option set.
 */
#include <gtest/gtest.h>

#include "viewer/document/viewertypes.h"

using namespace kesp;

namespace {

struct DetectCase {
  std::string bytes;
  TDruckJobType expected;
};

// A file counts as PDF when "PDF" follows any first byte, as in "%PDF" or "XPDF". Everything else
// is KESP, including input shorter than four bytes and lowercase "pdf".
TEST(ViewerTypes, DocumentTypeFromTheFirstBytes) {
  const DetectCase cases[] = {
      {"%PDF-1.7\n", djtPDF},
      {std::string("\x05QRMDJ\x00\x01", 8), djtKesp},
      {"xQRMDJ", djtKesp},
      {"XPDF", djtPDF},
      {"hello world", djtKesp},
      {"PDF", djtKesp},  // too short for "?PDF"
      {"", djtKesp},
      {"%PD", djtKesp},
      {" pdf", djtKesp},  // case counts
  };
  for (const auto& c : cases)
    EXPECT_EQ(DetectDruckJobType(c.bytes.data(), static_cast<int64_t>(c.bytes.size())), c.expected) << c.bytes;
}

TEST(ViewerTypes, TypeTextsAndTheInvalidTypeError) {
  EXPECT_EQ(DruckJobTypeText(0), "KESP-Dokument");
  EXPECT_EQ(DruckJobTypeText(1), "PDF-Dokument");
  EXPECT_EQ(DruckJobTypeText(2), "(unbekanntes Formal)");
  EXPECT_STREQ(EInvalidDocumentType(1, {0}).what(),
               "Ungültiger Dokumenttyp PDF-Dokument\r\rErwarteter Typ:\rKESP-Dokument");
}

// FormatN groups thousands with "." (1234567 becomes "1.234.567"). In FormatDelphi, %.0n is
// grouped the same way and %% gives one "%". LineBreaks turns both \r and \r\n into \n.
TEST(ViewerTypes, DelphiNumberFormat) {
  EXPECT_EQ(FormatN(25000), QStringLiteral("25.000"));
  EXPECT_EQ(FormatN(7), QStringLiteral("7"));
  EXPECT_EQ(FormatN(1234567), QStringLiteral("1.234.567"));
  EXPECT_EQ(FormatDelphi(QStringLiteral("Seite %.0n von %.0n (%d) %s 100%%"), {3, 12000, 5, QStringLiteral("x")}),
            QStringLiteral("Seite 3 von 12.000 (5) x 100%"));
  EXPECT_EQ(LineBreaks(QStringLiteral("a\rb\r\nc")), QStringLiteral("a\nb\nc"));
}

// The default set includes dvo_ShowToolBar but not dvo_CanEdit.
TEST(ViewerTypes, OptionSet) {
  const TDruckViewerOptions d = TDruckViewerOptions::Default();
  EXPECT_EQ(d.Bits(), 0x0Fu);
  EXPECT_TRUE(d.Has(dvo_ShowToolBar));
  EXPECT_FALSE(d.Has(dvo_CanEdit));
  EXPECT_EQ(TDruckViewerOptions::All().Bits(), 0x1FFu);
}

}  // namespace
