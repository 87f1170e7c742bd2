#pragma once
// One QGuiApplication for the tests that need fonts (offscreen platform).
#include <QGuiApplication>

namespace kesp::test {

// The application lives until the process ends: destroying it among the
// static destructors would run Qt's clean-up after parts of Qt are gone.
inline void EnsureGuiApp() {
  if (QGuiApplication::instance()) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "test_barcode";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = new QGuiApplication(argc, argv);
  (void)app;
}

}  // namespace kesp::test
