/*
 * Implements the program's UserIO with Qt message boxes, a counted wait cursor, and event
 * processing that runs only on the GUI thread. Message builds a box on each call from the button
 * set and maps the clicked button back to a MsgResult. When no listed button was clicked, it falls
 * back to the most cautious answer. BeginBusy and EndBusy nest through fBusy, and Message reads
 * that count so that a normal arrow shows while a box waits. InstallDialogUserIO registers one
 * static instance with SetUI.
 */
#include "viewer/dialoguserio.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <QPushButton>

#include "common/shutdown.h"
#include "viewer/document/viewertypes.h"

namespace kesp {

QString TDialogUserIO::Title(MsgType type) {
  switch (type) {
    case MsgType::Error: return QStringLiteral("Fehler");
    case MsgType::Warning: return QStringLiteral("Warnung");
    case MsgType::Information: return QStringLiteral("Information");
    case MsgType::Confirmation: return QStringLiteral("Bestätigen");
  }
  return QString();
}

MsgResult TDialogUserIO::Message(MsgType type, const std::string& text, MsgButtons buttons,
                                 MsgResult defaultAnswer) {
  // The program is ending on a signal: nobody is there to answer.
  if (ShutdownPending()) {
    // During shutdown the cautious answer is returned without showing anything: Ok for an Ok box,
    // No for Yes/No, and Cancel otherwise, whatever defaultAnswer is.
    if (buttons == MsgButtons::Ok) return MsgResult::Ok;
    return buttons == MsgButtons::YesNo ? MsgResult::No : MsgResult::Cancel;
  }
  QWidget* parent = fParent ? fParent : QApplication::activeWindow();
  QMessageBox box(parent);
  box.setWindowTitle(Title(type));
  box.setText(LineBreaks(QString::fromStdString(text)));
  switch (type) {
    case MsgType::Error: box.setIcon(QMessageBox::Critical); break;
    case MsgType::Warning: box.setIcon(QMessageBox::Warning); break;
    case MsgType::Information: box.setIcon(QMessageBox::Information); break;
    case MsgType::Confirmation: box.setIcon(QMessageBox::Question); break;
  }
  struct Button {
    MsgResult result;
    const char* caption;
    QMessageBox::ButtonRole role;
  };
  std::vector<Button> list;
  switch (buttons) {
    case MsgButtons::Ok: list = {{MsgResult::Ok, "OK", QMessageBox::AcceptRole}}; break;
    case MsgButtons::YesNo:
      list = {{MsgResult::Yes, "&Ja", QMessageBox::YesRole}, {MsgResult::No, "&Nein", QMessageBox::NoRole}};
      break;
    case MsgButtons::YesNoCancel:
      list = {{MsgResult::Yes, "&Ja", QMessageBox::YesRole},
              {MsgResult::No, "&Nein", QMessageBox::NoRole},
              {MsgResult::Cancel, "Abbrechen", QMessageBox::RejectRole}};
      break;
    case MsgButtons::YesCancel:
      list = {{MsgResult::Yes, "&Ja", QMessageBox::YesRole}, {MsgResult::Cancel, "Abbrechen", QMessageBox::RejectRole}};
      break;
    case MsgButtons::YesAllCancel:
      list = {{MsgResult::Yes, "&Ja", QMessageBox::YesRole},
              {MsgResult::All, "&Alle", QMessageBox::YesRole},
              {MsgResult::Cancel, "Abbrechen", QMessageBox::RejectRole}};
      break;
  }
  std::vector<std::pair<QAbstractButton*, MsgResult>> made;
  for (const Button& b : list) {
    QPushButton* pb = box.addButton(QString::fromUtf8(b.caption), b.role);
    made.emplace_back(pb, b.result);
    if (b.result == defaultAnswer) box.setDefaultButton(pb);
    // The reject-role button, or the only button of a one-button box, is the one Escape triggers.
    if (b.role == QMessageBox::RejectRole || list.size() == 1) box.setEscapeButton(pb);
  }
  // The box must take input even while the hourglass is up.
  const bool busy = fBusy > 0;
  // Pushes an arrow above the wait cursor on Qt's override stack; restoring pops it, so the
  // hourglass returns once the box is closed.
  if (busy) QApplication::setOverrideCursor(Qt::ArrowCursor);
  box.exec();
  if (busy) QApplication::restoreOverrideCursor();
  for (const auto& [button, result] : made)
    if (box.clickedButton() == button) return result;
  // Reached when no listed button was clicked; it gives the same cautious answer as during
  // shutdown.
  return buttons == MsgButtons::Ok ? MsgResult::Ok
         : buttons == MsgButtons::YesNo ? MsgResult::No
                                        : MsgResult::Cancel;
}

namespace {

// Cursors and the event loop belong to the user-interface thread; model code
// running on a worker thread leaves them alone.
bool OnGuiThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

}  // namespace

void TDialogUserIO::BeginBusy() {
  if (!OnGuiThread()) return;
  // Only the outermost BeginBusy sets the wait cursor and nested calls only count, so two Begins
  // and one End leave the hourglass up.
  if (fBusy++ == 0) QApplication::setOverrideCursor(Qt::WaitCursor);
}

void TDialogUserIO::EndBusy() {
  if (!OnGuiThread()) return;
  // An EndBusy with the count already at zero changes nothing.
  if (fBusy > 0 && --fBusy == 0) QApplication::restoreOverrideCursor();
}

void TDialogUserIO::ProcessEvents() {
  if (!OnGuiThread()) return;
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void InstallDialogUserIO() {
  // A function-local static lives until the program exits, so the pointer handed to SetUI stays
  // valid.
  static TDialogUserIO io;
  SetUI(&io);
}

}  // namespace kesp
