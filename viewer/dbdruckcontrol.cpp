#include "viewer/dbdruckcontrol.h"

namespace kesp {

TDBDruckControl::TDBDruckControl(QWidget* parent)
    : TDruckControl(parent), fLink(new TDataFieldLink(Document(), this)) {}

// The link goes before the document it loads into.
TDBDruckControl::~TDBDruckControl() { delete fLink; }

}  // namespace kesp
