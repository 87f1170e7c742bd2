#pragma once
// One QGuiApplication for the tests that need fonts (offscreen platform).
#include <QGuiApplication>
#include <memory>

namespace kesp::test {

inline void EnsureGuiApp() {
  static std::unique_ptr<QGuiApplication> app;
  if (QGuiApplication::instance()) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "test_barcode";
  static char* argv[] = {name, nullptr};
  app = std::make_unique<QGuiApplication>(argc, argv);
}

}  // namespace kesp::test
