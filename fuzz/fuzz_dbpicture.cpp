// Fuzz target: picture data as the client database holds it (BMP, ICO,
// placeable WMF, EMF, JPEG) turned into a print-job picture and its record,
// and the record read back.
#include <QByteArray>
#include <QGuiApplication>
#include <cstdint>

#include "common/errors.h"
#include "printjob/graphics.h"
#include "printjob/streams.h"
#include "reprint/load/picturedata.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  new QGuiApplication(*argc, *argv);  // image plugins; never destroyed
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  try {
    std::unique_ptr<kesp::TGraphic> g = kesp::PictureFromDatabaseData(bytes);
    if (!g) __builtin_trap();  // a picture or our error, never nothing
    kesp::TMemoryStream record;
    kesp::WritePictureRecord(record, *g);
    record.SetPosition(0);
    std::unique_ptr<kesp::TGraphic> back = kesp::ReadPictureRecord(record);
    if (!back || back->DataSize() != g->DataSize()) __builtin_trap();
  } catch (const kesp::EKespError&) {
    // unknown kind, damaged or over a limit: refused with our error
  }
  return 0;
}
