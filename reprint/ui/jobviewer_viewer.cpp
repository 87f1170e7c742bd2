// The wizard's last page holds the data-aware print viewer; the loading goes
// through the viewer's own file operations.
#include <QFile>

#include "common/errors.h"
#include "printjob/druckjob.h"
#include "reprint/ui/jobviewer.h"
#include "viewer/dbdruckcontrol.h"

namespace kesp {

namespace {

class TViewerJobViewer : public TJobViewer, public TLoadTarget {
 public:
  explicit TViewerJobViewer(QWidget* parent) : fControl(new TDBDruckControl(parent)) {
    fControl->setObjectName(QStringLiteral("DBDruckControl1"));
  }
  QWidget* Widget() override { return fControl; }
  TLoadTarget& Target() override { return *this; }
  bool Busy() override { return fControl->JobBusy(); }
  TDruckJob& Job() override { return fControl->DruckJob(); }
  void Clear() override { fControl->Clear(); }
  int PagesCount() override { return fControl->PagesCount(); }
  void SaveToFile(const std::string& fileName) override { fControl->SaveToFile(QFile::decodeName(fileName.c_str())); }
  void AppendToFile(const std::string& fileName) override {
    fControl->AppendToFile(QFile::decodeName(fileName.c_str()));
  }
  void LoadFromFile(const std::string& fileName, const std::function<void(double)>& progress) override {
    TDruckJob& job = Job();
    // Everything in the job is in the file too: emptied first, the whole
    // file is read once (not tried on a copy first).
    fControl->Clear();
    auto previous = job.OnProgress;
    job.OnProgress = progress;
    const bool ok = fControl->LoadFromFile(QFile::decodeName(fileName.c_str()));
    job.OnProgress = previous;
    if (!ok) throw EKespError("Die temporäre Druckdatei " + fileName + " konnte nicht geladen werden.");
  }

 private:
  TDBDruckControl* fControl;
};

}  // namespace

std::unique_ptr<TJobViewer> CreateJobViewer(QWidget* parent) { return std::make_unique<TViewerJobViewer>(parent); }

}  // namespace kesp
