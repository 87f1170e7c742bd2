#pragma once
// The application object of widget tests, made once per test program.
#include <QApplication>

namespace kesp::test {

inline void EnsureWidgetApp() {
  if (QApplication::instance()) return;
  static int argc = 1;
  static char name[] = "test";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
}

}  // namespace kesp::test
