// Fuzz target: appending into a job that already holds pages (the way the
// viewer merges and pastes): the input as a print file appended, and the
// input as a clipboard block whose payload is added as documents.
#include <QGuiApplication>
#include <cstdint>
#include <memory>
#include <string_view>

#include "fuzz/fuzz_silent.h"
#include "printjob/components_text.h"
#include "printjob/druckjob.h"
#include "viewer/document/clipboardformat.h"

namespace {

void Prefill(kesp::TDruckJob& job) {
  using namespace kesp;
  const int form = job.NewFormular(-1);
  job.Formular(form)->Add(std::make_unique<TTextOutComponent>(job.Formular(form), 10, 10, "Formular"));
  for (int k = 1; k <= 2; ++k) {
    TPage* p = job.NewPage(k, k == 1 ? form : -1, k == 1 ? "Vorhanden" : "", false);
    p->Add(std::make_unique<TTextOutComponent>(p, 100, 100 * k, "Seite"));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  new QGuiApplication(*argc, *argv);  // never destroyed: libFuzzer leaves through exit()
  kesp::fuzz::InstallSilentIO();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kesp;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  {
    TDruckJob job;
    job.SetSilentMode(true);
    Prefill(job);
    try {
      job.LoadFromStream(std::make_unique<TMemoryStream>(bytes), true);
    } catch (const EKespError&) {
    }
    TMemoryStream out;
    job.SaveToStream(out);
  }
  {
    QByteArray payload;
    if (TSpecialClipBoard::ReadBlock(QByteArray(bytes.data(), qsizetype(bytes.size())), payload)) {
      TDruckJob job;
      job.SetSilentMode(true);
      Prefill(job);
      try {
        TMemoryStream ms(std::string_view(payload.constData(), size_t(payload.size())));
        ms.SetPosition(0);
        job.AddDocumentsFromStream(ms);
      } catch (const EKespError&) {
      }
    }
  }
  return 0;
}
