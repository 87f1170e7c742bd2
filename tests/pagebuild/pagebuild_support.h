#pragma once
// Helpers of the page building tests: a GUI application for the fonts, a
// job with a builder, and the texts a page holds.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <string>
#include <vector>

#include "pagebuild/jobbuilder.h"
#include "printjob/components_text.h"
#include "printjob/druckjob.h"
#include "printjob/jobglobals.h"
#include "render/canvas/canvas.h"
#include "render/text/textstate.h"
#include "render/text/texttags.h"
#include "common/errors.h"

namespace kesp::test {

// The application lives until the process ends (Qt's clean-up must not run
// among the static destructors).
inline void EnsureGuiApp() {
  if (QGuiApplication::instance()) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "test_pagebuild";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = new QGuiApplication(argc, argv);
  (void)app;
}

struct TLine {
  std::string text;
  int x, y, width, align;
  bool operator==(const TLine&) const = default;
};

inline void PrintTo(const TLine& l, std::ostream* os) {
  *os << "{\"" << l.text << "\", x " << l.x << ", y " << l.y << ", w " << l.width << ", a " << l.align << "}";
}

// The formatted texts of a page in order.
inline std::vector<TLine> Lines(const TPage& page) {
  std::vector<TLine> out;
  for (const auto& c : page.Components())
    if (c->Typ() == kTypTextOutFormated) {
      auto& f = static_cast<TTextOutComponentFormated&>(*c);
      out.push_back({std::string(f.Text()), f.X(), f.Y(), f.Width(), f.Align()});
    }
  return out;
}

inline std::vector<std::string> Texts(const TPage& page) {
  std::vector<std::string> out;
  for (const auto& l : Lines(page)) out.push_back(l.text);
  return out;
}

class BuilderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureGuiApp();
    ResetTextState();
    SetCurrentRandRect(kDefaultRandRect);
    job = std::make_unique<TDruckJob>();
    b = std::make_unique<TJobBuilder>(*job);
    b->NewPage(1, -1, "Test", true);
  }
  void TearDown() override {
    b.reset();
    job.reset();
    SetCurrentRandRect(kDefaultRandRect);
  }
  TKCanvas& Canvas() { return b->PrinterCanvas(); }
  int Width(const char* s) { return Canvas().TextWidth(QString::fromLatin1(s)); }
  int Height(const char* s) { return Canvas().TextHeight(QString::fromLatin1(s)); }
  // A monospaced font: every character is equally wide.
  void Mono(int height = 40) {
    b->FontName("Courier New");
    b->FontHeight(height);
  }

  std::unique_ptr<TDruckJob> job;
  std::unique_ptr<TJobBuilder> b;
};

}  // namespace kesp::test
