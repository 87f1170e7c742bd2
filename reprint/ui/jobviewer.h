#pragma once
// The print viewer on the wizard's last page, as the window uses it: a widget
// that shows the job, and the job with the file operations of the loading.
#include <QWidget>
#include <memory>

#include "reprint/load/documentloader.h"

namespace kesp {

class TJobViewer {
 public:
  virtual ~TJobViewer() = default;
  virtual QWidget* Widget() = 0;
  virtual TLoadTarget& Target() = 0;
  // A print run uses the job: nothing may free or replace it meanwhile.
  virtual bool Busy() { return false; }
  TDruckJob& Job() { return Target().Job(); }
};

// The data-aware print viewer of the program.
std::unique_ptr<TJobViewer> CreateJobViewer(QWidget* parent);

}  // namespace kesp
