#pragma once
// Helpers of the viewer tests: the application object (offscreen), a
// settings folder of its own per test program, waiting with the event loop
// asleep (so that the render worker may run), and small jobs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <memory>

#include "apps/common/kespstartup.h"
#include "common/settings.h"
#include "printjob/components_text.h"
#include "printjob/druckjob.h"
#include "viewer/druckcontrol.h"
#include "viewer/printsettings.h"

namespace kesp::test {

class ViewerEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    fConfig = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", fConfig->path().toLocal8Bit());
    if (!QApplication::instance()) {
      static int argc = 1;
      static char name[] = "test_viewer";
      static char* argv[] = {name, nullptr};
      fApp = std::make_unique<QApplication>(argc, argv);
    }
    // the render hooks as the programs install them
    TKespStartupOptions parts;
    parts.renderHooks = true;
    fStartup = std::make_unique<TKespStartup>(std::move(parts));
  }
  void TearDown() override {
    fStartup.reset();
    fApp.reset();
  }

 private:
  std::unique_ptr<QTemporaryDir> fConfig;
  std::unique_ptr<TKespStartup> fStartup;
  std::unique_ptr<QApplication> fApp;
};

// Runs the event loop (sleeping in between) until pred holds; false on time-out.
inline bool WaitUntil(const std::function<bool()>& pred, int timeoutMs = 8000, int pollMs = 5) {
  QElapsedTimer t;
  t.start();
  while (!pred()) {
    if (t.elapsed() > timeoutMs) return false;
    QEventLoop loop;
    QTimer::singleShot(pollMs, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

// Lets pending events through for ms milliseconds.
inline void Pump(int ms = 30) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Removes everything the print module and the old key keep.
inline void ClearPrintSettings() {
  for (const char* key : {kDruckOptionKey, kOldDruckOptionKey}) {
    TRegistrySettings where(QString::fromLatin1(key));
    QSettings s(where.FileName(), QSettings::IniFormat);
    s.clear();
    s.sync();
  }
  ResetPrintSettingsMigration();
  ResetPrintModuleValues();
}

// A job of documents with the given page counts; each page holds one text
// "D<doc> S<page>" and the first pages are named "Dokument <doc>".
inline void AddDocuments(TDruckJob& job, std::initializer_list<int> pages) {
  int doc = job.AnzahlDokumente();
  for (int n : pages) {
    ++doc;
    for (int k = 1; k <= n; ++k) {
      TPage* p = job.NewPage(k, -1, k == 1 ? "Dokument " + std::to_string(doc) : std::string(), false);
      auto height = std::make_unique<TTextFontHeight>();
      height->SetHeight(120);
      p->Add(std::move(height));
      p->Add(std::make_unique<TTextOutComponent>(p, 300, 300, "D" + std::to_string(doc) + " S" + std::to_string(k)));
    }
  }
}

// Registered once for the whole test program.
[[maybe_unused]] inline ::testing::Environment* const kViewerEnvironment =
    ::testing::AddGlobalTestEnvironment(new ViewerEnvironment);

// A shown viewer on fresh settings, made for each test.
class ShownViewerTest : public ::testing::Test {
 protected:
  explicit ShownViewerTest(QSize size = QSize(900, 700)) : fSize(size) {}
  void SetUp() override {
    ClearPrintSettings();
    viewer = std::make_unique<TDruckControl>();
    viewer->resize(fSize);
    viewer->show();
  }
  void TearDown() override { viewer.reset(); }
  TDruckJob& Job() { return viewer->DruckJob(); }

  std::unique_ptr<TDruckControl> viewer;

 private:
  QSize fSize;
};

}  // namespace kesp::test
