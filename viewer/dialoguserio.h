#pragma once
// The operator-facing UserIO of the GUI programs: message boxes with the
// German button texts ("Ja", "Nein", "Abbrechen", "Alle", "OK"), the
// hourglass cursor and event processing during long loops.
#include <QString>

#include "common/userio.h"

class QWidget;

namespace kesp {

class TDialogUserIO : public UserIO {
 public:
  // Boxes are centred on the active window (or parent when given).
  explicit TDialogUserIO(QWidget* parent = nullptr) : fParent(parent) {}
  MsgResult Message(MsgType type, const std::string& text, MsgButtons buttons,
                    MsgResult defaultAnswer) override;
  void BeginBusy() override;
  void EndBusy() override;
  // Lets paint and timer events through; input waits until the loop is done,
  // so nothing can start a second operation on the same data meanwhile.
  void ProcessEvents() override;

  // The window title of a box of this type ("Fehler", "Warnung", "Information", "Bestätigen").
  static QString Title(MsgType type);

 private:
  QWidget* fParent;
  int fBusy = 0;
};

// Installs a TDialogUserIO for the life of the program (GUI programs call it
// once after creating the application object).
void InstallDialogUserIO();

}  // namespace kesp
