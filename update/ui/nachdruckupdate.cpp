/*
 * Shows THttpUpdate2_Frame without margins in a modal dialog; Execute creates its own settings
 * object and dialog on the stack and blocks in exec().
 */
#include "update/ui/nachdruckupdate.h"

#include <QVBoxLayout>

#include "common/settings.h"
#include "update/ui/httpupdate2frame.h"

namespace kesp {

TNachDruckUpdate::TNachDruckUpdate(TRegistrySettings& settings, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("NachDruckUpdate"));
  setWindowTitle(QStringLiteral("Update"));
  resize(800, 581);
  // Uses the parent's font so the dialog matches the calling window.
  if (parent) setFont(parent->font());  // the reprint window's font
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  fFrame = new THttpUpdate2_Frame(settings, this);
  l->addWidget(fFrame);
}

void TNachDruckUpdate::Execute(QWidget* parent) {
  TRegistrySettings settings(QStringLiteral("Software\\KESP Software"));
  TNachDruckUpdate w(settings, parent);
  w.exec();
}

}  // namespace kesp
