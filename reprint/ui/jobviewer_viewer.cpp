// The wizard's last page holds the data-aware print viewer; the loading goes
// through the file operations of the document it shows.
#include <QFile>

#include "common/errors.h"
#include "printjob/druckjob.h"
#include "reprint/ui/jobviewer.h"
#include "viewer/dbdruckcontrol.h"
#include "viewer/document/druckdocument.h"

namespace kesp {

namespace {

// The loading's target: the viewer's document.
class TDocumentLoadTarget : public TLoadTarget {
 public:
  explicit TDocumentLoadTarget(TDruckDocument& document) : fDocument(document) {}
  TDruckJob& Job() override { return fDocument.DruckJob(); }
  void Clear() override { fDocument.Clear(); }
  int PagesCount() override { return fDocument.PagesCount(); }
  void SaveToFile(const std::string& fileName) override { fDocument.SaveToFile(QFile::decodeName(fileName.c_str())); }
  void AppendToFile(const std::string& fileName) override {
    fDocument.AppendToFile(QFile::decodeName(fileName.c_str()));
  }
  void LoadFromFile(const std::string& fileName, const std::function<void(double)>& progress) override {
    TDruckJob& job = Job();
    // Everything in the job is in the file too: emptied first, the whole
    // file is read once (not tried on a copy first).
    fDocument.Clear();
    auto previous = job.OnProgress;
    job.OnProgress = progress;
    const bool ok = fDocument.LoadFromFile(QFile::decodeName(fileName.c_str()));
    job.OnProgress = previous;
    if (!ok) throw EKespError("Die temporäre Druckdatei " + fileName + " konnte nicht geladen werden.");
  }

 private:
  TDruckDocument& fDocument;
};

class TViewerJobViewer : public TJobViewer {
 public:
  explicit TViewerJobViewer(QWidget* parent)
      : fControl(new TDBDruckControl(parent)), fTarget(fControl->Document()) {
    fControl->setObjectName(QStringLiteral("DBDruckControl1"));
  }
  QWidget* Widget() override { return fControl; }
  TLoadTarget& Target() override { return fTarget; }
  bool Busy() override { return fControl->Document().JobBusy(); }

 private:
  TDBDruckControl* fControl;
  TDocumentLoadTarget fTarget;
};

}  // namespace

std::unique_ptr<TJobViewer> CreateJobViewer(QWidget* parent) { return std::make_unique<TViewerJobViewer>(parent); }

}  // namespace kesp
