/*
 * Checks how the UI font is chosen and how it is applied to a form. ChooseUiFont weighs an
 * explicit name, the start parameters, the installed families and the menu font. The table of
 * cases fixes its order: the given name, /FONT, /$FONT, the menu font, then a fixed list ending
 * with Arial, and an empty result when none of these is installed. ApplyUiFont is checked on a
 * small widget tree: inheriting children, children with their own font, and a Courier field that
 * keeps its family.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include "common/appparams.h"
#include "reprint/ui/uifont.h"

using namespace kesp;

TEST(UiFont, CandidateOrder) {
  const QStringList installed = {"Liberation Sans", "DejaVu Sans", "Tahoma", "arial"};
  struct Case {
    const char* title;
    QString name;
    QStringList args;
    QString menu;
    QStringList installed;
    QString expected;
  };
  // The given name "dejavu sans" comes back in the installed spelling, so matching ignores case.
  // "/FONT: Tahoma " shows that surrounding spaces are trimmed and that /FONT beats /$FONT. With
  // "Gibtsnicht" as the menu font, Tahoma is chosen although Liberation Sans and DejaVu Sans are
  // installed too.
  const std::vector<Case> cases = {
      {"given name", "dejavu sans", {"p", "/FONT:Tahoma"}, "Liberation Sans", installed, "DejaVu Sans"},
      {"FONT parameter", "", {"p", "/FONT: Tahoma ", "/$FONT:DejaVu Sans"}, "Liberation Sans", installed, "Tahoma"},
      {"$FONT parameter", "", {"p", "/$FONT:DejaVu Sans"}, "Liberation Sans", installed, "DejaVu Sans"},
      {"not installed: menu font", "", {"p", "/FONT:Gibtsnicht"}, "Liberation Sans", installed, "Liberation Sans"},
      {"then the fixed list", "", {"p"}, "Gibtsnicht", installed, "Tahoma"},
      {"Arial last", "", {"p"}, "", {"Arial"}, "Arial"},
      {"none installed", "", {"p"}, "X", {"Y"}, ""},
  };
  for (const auto& c : cases) {
    TApplicationParamList args(c.args, QString());
    // The title is streamed into the failure message so the failing row can be identified.
    EXPECT_EQ(ChooseUiFont(c.name, args, c.installed, c.menu), c.expected) << c.title;
  }
}

TEST(UiFont, AppliedToFormAndChildrenWithTheirOwnFontExceptCourier) {
  // Widgets can only be created once a QApplication exists.
  ASSERT_NE(QApplication::instance(), nullptr);  // made by the test environment
  QWidget form;
  auto* label = new QLabel("x", &form);  // takes the form's font
  // This edit has its own font; only its family is replaced, and its point size of 11 survives.
  auto* edit = new QLineEdit(&form);
  edit->setFont(QFont("DejaVu Sans", 11));
  auto* code = new QLineEdit(&form);
  code->setFont(QFont("Courier New", 9));
  TApplicationParamList args({"p", "/$FONTQUALITY:3"}, QString());
  // The size argument of -1 leaves the edit's own point size as it was, as checked below.
  ApplyUiFont(&form, "Liberation Serif", -1, args);
  EXPECT_EQ(form.font().family(), "Liberation Serif");
  EXPECT_EQ(label->font().family(), "Liberation Serif");
  EXPECT_EQ(edit->font().family(), "Liberation Serif");
  EXPECT_EQ(edit->font().pointSize(), 11);
  EXPECT_EQ(code->font().family(), "Courier New");
  // With /$FONTQUALITY:3 among the parameters, the Courier field ends up with QFont::NoAntialias.
  EXPECT_EQ(code->font().styleStrategy(), QFont::NoAntialias);
  // $FONTCHARSET was never given, yet it is listed, so RequestedParams records every lookup,
  // including those of absent parameters.
  EXPECT_TRUE(args.RequestedParams().contains("$FONTCHARSET"));
}
