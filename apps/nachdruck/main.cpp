// nachdruck: the reprint application. Without options it opens the main
// window; "--batch ..." reprints without a window, "--create-demo DIR" makes
// the demo databases.
#include <QApplication>
#include <QGuiApplication>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>

#include "common/appparams.h"
#include "common/settings.h"
#include "common/userio.h"
#include "reprint/ui/mainform.h"

#include "apps/nachdruck/createdemo.h"
#include "reprint/load/batchmode.h"

namespace {

bool Has(int argc, char** argv, const char* option) {
  for (int i = 1; i < argc; ++i)
    if (qstrcmp(argv[i], option) == 0) return true;
  return false;
}

// Messages of the program as message boxes.
class TMessageBoxIO : public kesp::UserIO {
 public:
  kesp::MsgResult Message(kesp::MsgType type, const std::string& text, kesp::MsgButtons buttons,
                          kesp::MsgResult def) override {
    const QString t = QString::fromStdString(text).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QMessageBox box(QApplication::activeWindow());
    box.setText(t);
    box.setIcon(type == kesp::MsgType::Error         ? QMessageBox::Critical
                : type == kesp::MsgType::Warning     ? QMessageBox::Warning
                : type == kesp::MsgType::Information ? QMessageBox::Information
                                                     : QMessageBox::Question);
    box.setWindowTitle(type == kesp::MsgType::Error ? QStringLiteral("Fehler") : QStringLiteral("Nachdruck aus KESP"));
    if (buttons == kesp::MsgButtons::Ok) {
      box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
      box.exec();
      return kesp::MsgResult::Ok;
    }
    auto* yes = box.addButton(QStringLiteral("Ja"), QMessageBox::YesRole);
    auto* no = box.addButton(QStringLiteral("Nein"), QMessageBox::NoRole);
    QAbstractButton* cancel = nullptr;
    if (buttons == kesp::MsgButtons::YesNoCancel) cancel = box.addButton(QStringLiteral("Abbrechen"), QMessageBox::RejectRole);
    box.setDefaultButton(def == kesp::MsgResult::No ? no : yes);
    box.exec();
    if (box.clickedButton() == yes) return kesp::MsgResult::Yes;
    if (box.clickedButton() == no) return kesp::MsgResult::No;
    return cancel ? kesp::MsgResult::Cancel : kesp::MsgResult::No;
  }
  void BeginBusy() override { QApplication::setOverrideCursor(Qt::WaitCursor); }
  void EndBusy() override { QApplication::restoreOverrideCursor(); }
  void ProcessEvents() override { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }
};

void InstallMessageBoxes() {
  static TMessageBoxIO io;
  kesp::SetUI(&io);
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
  QApplication app(argc, argv);
  QStringList arguments = app.arguments();
  arguments[0] = QCoreApplication::applicationFilePath();
  kesp::TApplicationParamList& params =
      kesp::TApplicationParamList::Init(arguments, kesp::TApplicationParamList::IniPathFor(arguments[0]));
  InstallMessageBoxes();
  kesp::TRegistrySettings settings;
  kesp::TForm1 form(params, settings);
  form.showMaximized();
  return app.exec();
}
