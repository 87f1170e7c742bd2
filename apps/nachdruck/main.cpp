// nachdruck: the reprint application. Without options it opens the main
// window; "--batch ..." reprints without a window, "--create-demo DIR" makes
// the demo databases.
#include <QGuiApplication>
#include <QLocale>

#include "apps/nachdruck/createdemo.h"
#include "reprint/load/batchmode.h"

namespace {

bool Has(int argc, char** argv, const char* option) {
  for (int i = 1; i < argc; ++i)
    if (qstrcmp(argv[i], option) == 0) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  const bool batch = Has(argc, argv, "--batch");
  const bool demo = Has(argc, argv, "--create-demo");
  if (batch || demo) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    if (demo) return kesp::RunCreateDemoMain(args);
    return kesp::RunBatchMain(args, QCoreApplication::applicationFilePath());
  }
  return 1;  // the window follows
}
