// Placeholders of page and barcode texts.
#include <gtest/gtest.h>

#include <QLocale>

#include "render/placeholders/placeholders.h"

namespace kesp {
namespace {

TPlaceholderValues Values() {
  TPlaceholderValues v;
  v.DocPages = 3;
  v.DocPage = 2;
  v.DocNr = 12;
  v.DocName = "Rechnung M\xFCller";  // code page 1252
  v.DocDebitor = 42;
  v.DocDatum = "15.12.2026";
  v.AllPages = 1234;
  v.AllPage = 7;
  v.AllDocs = 5;
  return v;
}

TEST(Placeholders, Table) {
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  const TPlaceholderValues v = Values();
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"#ALL_PAGE3", "007"},
      {"Seite #DOC_PAGE von #DOC_PAGES", "Seite 2 von 3"},
      {"#DOC_PAGES", "3"},                    // not #DOC_PAGE followed by S
      {"#DOC_PAGE/#DOC_PAGE", "2/#DOC_PAGE"},  // first occurrence only
      {"#DOC_DEBITOR", "00042"},              // width 5 by default
      {"#DOC_DEBITOR3", "042"},
      {"#DOC_DEBITOR8", "00000042"},
      {"#ALL_PAGES", "1.234"},                // thousands separator of the locale
      {"#ALL_PAGES2", "1234"},                // a width too small cuts nothing
      {"#ALL_PAGE0", "70"},                   // width 0: the digit stays
      {"#ALL_PAGE05x", "00007x"},
      {"#DOC_NR-#ALL_DOCS", "12-5"},
      {"#DOC_NAME3", "Rechnung M\xFCller" "3"},  // texts take no width
      {"#DOC_DATUM", "15.12.2026"},
      {"#doc_page", "#doc_page"},             // upper case only
      {"no placeholder", "no placeholder"},
      {"##ALL_PAGE", "#7"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(InterpretPlaceholders(c.text, &v), c.expected) << c.text;
  // At most three digits form the width: 123 places, then the "4" stays.
  EXPECT_EQ(InterpretPlaceholders("#ALL_PAGE1234", &v), std::string(122, '0') + "7" + "4");
  QLocale::setDefault(QLocale::c());
}

TEST(Placeholders, NegativeNumbersAndNoPage) {
  TPlaceholderValues v = Values();
  v.DocDebitor = -1;  // no customer number
  EXPECT_EQ(InterpretPlaceholders("#DOC_DEBITOR", &v), "000-1");
  EXPECT_EQ(InterpretPlaceholders("#ALL_PAGE3", nullptr), "#ALL_PAGE3");
}

}  // namespace
}  // namespace kesp
