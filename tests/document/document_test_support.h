#pragma once
// Helpers of the document tests: a GUI application object without widgets
// (offscreen), temporary folders and small jobs.
#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "printjob/components_text.h"
#include "printjob/druckjob.h"
#include "printjob/streams.h"

// The document must come without the widget library.
#ifdef QT_WIDGETS_LIB
#error "the document tests must not link Qt Widgets"
#endif

namespace kesp::test {

class DocumentEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    fConfig = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", fConfig->path().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!QGuiApplication::instance()) {
      static int argc = 1;
      static char name[] = "test_document";
      static char* argv[] = {name, nullptr};
      fApp = std::make_unique<QGuiApplication>(argc, argv);
    }
  }
  void TearDown() override { fApp.reset(); }

 private:
  std::unique_ptr<QTemporaryDir> fConfig;
  std::unique_ptr<QGuiApplication> fApp;
};

[[maybe_unused]] inline ::testing::Environment* const kDocumentEnvironment =
    ::testing::AddGlobalTestEnvironment(new DocumentEnvironment);

// Documents with the given page counts; each page holds the text
// "<tag> D<doc> S<page>" and the first pages are named "<tag> <doc>".
inline void AddDocuments(TDruckJob& job, std::initializer_list<int> pages, const std::string& tag = "Dokument") {
  int doc = job.AnzahlDokumente();
  for (int n : pages) {
    ++doc;
    for (int k = 1; k <= n; ++k) {
      TPage* p = job.NewPage(k, -1, k == 1 ? tag + " " + std::to_string(doc) : std::string(), false);
      p->Add(std::make_unique<TTextOutComponent>(p, 300, 300, tag + " D" + std::to_string(doc) + " S" + std::to_string(k)));
    }
  }
}

// The job as a print file.
inline std::string JobBytes(TDruckJob& job) {
  TMemoryStream ms;
  job.SaveToStream(ms);
  return std::string(ms.View());
}

inline QByteArray ReadAll(const QString& name) {
  QFile f(name);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void WriteAll(const QString& name, const QByteArray& bytes) {
  QFile f(name);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

}  // namespace kesp::test
