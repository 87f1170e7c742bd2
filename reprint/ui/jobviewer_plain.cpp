// Stand-in for the print viewer while the program is built without it: the
// job with a line that says what it holds.
#include <QLabel>
#include <QVBoxLayout>

#include "printjob/druckjob.h"
#include "reprint/ui/jobviewer.h"

namespace kesp {

namespace {

class TPlainJobViewer : public TJobViewer, public TLoadTarget {
 public:
  explicit TPlainJobViewer(QWidget* parent) : fLabel(new QLabel(parent)) {}
  QWidget* Widget() override {
    fLabel->setText(QStringLiteral("%1 Dokumente, %2 Seiten").arg(fJob.AnzahlDokumente()).arg(fJob.Count()));
    return fLabel;
  }
  TLoadTarget& Target() override { return *this; }
  TDruckJob& Job() override { return fJob; }

 private:
  TDruckJob fJob;
  QLabel* fLabel;
};

}  // namespace

std::unique_ptr<TJobViewer> CreateJobViewer(QWidget* parent) { return std::make_unique<TPlainJobViewer>(parent); }

}  // namespace kesp
