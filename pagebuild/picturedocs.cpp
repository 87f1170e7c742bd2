// Documents from picture files and scans.
#include <QByteArray>
#include <QImage>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "common/cp1252.h"
#include "common/errors.h"
#include "common/userio.h"
#include "pagebuild/jobbuilder.h"
#include "pagebuild/scanner.h"
#include "printjob/components_picture.h"
#include "printjob/druckjob.h"
#include "printjob/graphics.h"
#include "printjob/streams.h"
#include "render/pictures/pictures.h"

namespace kesp {

namespace {

// A4 at 150 dots per inch, and the sizes above which a picture is scaled.
constexpr int kFitWidth = 1241, kFitHeight = 1753;
constexpr int kMaxWidth = 1300, kMinScaledHeight = 1801;

std::string BaseName(const std::string& fileName) {
  return std::filesystem::path(fileName).filename().string();
}

// Scales a picture that is wider than 1300 or at least 1801 high to fit inside 1241×1753, keeping
// its aspect ratio. For example, 2482×3506 becomes 1241×1753, while 1000×1800 stays as it is.
// Smaller pictures are never enlarged.
QImage FitA4(const QImage& img) {
  if (img.width() > kMaxWidth || img.height() >= kMinScaledHeight)
    return img.scaled(kFitWidth, kFitHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return img;
}

// Reads the whole file into memory and decodes it. Any std::exception, including the one thrown
// for a null decode result, is rethrown as EInvalidGraphic: the format message, a "\r", then the
// original text. An empty file skips ReadBuffer and hands the decoder no bytes.
QImage LoadJpegFile(const std::string& fileName) {
  try {
    TFileStream f(fileName, TFileMode::OpenRead);
    std::string bytes(static_cast<size_t>(f.Size()), '\0');
    if (!bytes.empty()) f.ReadBuffer(bytes.data(), f.Size());
    // QByteArray::fromRawData does not copy, so bytes must outlive the decoding; both live in this
    // block.
    const QImage img = DecodeJpeg(QByteArray::fromRawData(bytes.data(), static_cast<int>(bytes.size())));
    if (img.isNull()) throw EInvalidGraphic("JPEG-Bild ist ungültig");
    return img;
  } catch (const std::exception& e) {
    throw EInvalidGraphic(std::string("Fehler, eingelesenes Bild hat ein ungültiges Format.\r") + e.what());
  }
}

// On any filesystem error the minimum time is returned, so such files sort first in
// DocumentFromPicturesList.
std::filesystem::file_time_type ModificationTime(const std::string& fileName) {
  std::error_code ec;
  auto t = std::filesystem::last_write_time(fileName, ec);
  return ec ? std::filesystem::file_time_type::min() : t;
}

}  // namespace

// Appends the picture as a new page after the job's last one. When pages exist, SetSeite first
// moves to the last page. The new page gets the document page count plus one, and it becomes the
// current page at the end. The JPEG is placed at 2,2 with width 2096 and height 0.
void TJobBuilder::AddJpegPage(const std::string& jpegBytes, const std::string& pageName) {
  auto jpeg = TJPEGImage::FromFileBytes(jpegBytes);
  if (fJob.Count() > 0) fJob.SetSeite(fJob.Count());
  TPage* page = fJob.NewPage(fJob.AnzahlSeitenDokument() + 1, -1, pageName, true);
  auto c = std::make_unique<TDrawJpeg>();
  c->SetJpeg(jpeg.get());
  c->SetDim(2, 2, 2096, 0);
  page->Add(std::move(c));
  fJob.SetSeite(page->Seite());
}

// Load, fit, encode and append, with every error propagated. autoJpeg picks ConvertToJpeg (quality
// 75); otherwise the scanner's ToJpeg (quality 85) is used. The page name is the file name without
// its directory, converted to Cp1252.
void TJobBuilder::PictureFileToJobOrThrow(const std::string& fileName, bool autoJpeg) {
  BusyCursor busy;
  const QImage img = FitA4(LoadJpegFile(fileName));
  const std::string jpeg = autoJpeg ? ConvertToJpeg(img) : TScanAccess::ToJpeg(img);
  AddJpegPage(jpeg, Utf8ToCp1252(BaseName(fileName)));
}

// Same as the throwing variant, but any error is shown to the user and reported as false.
bool TJobBuilder::PictureFileToJob(const std::string& fileName, bool autoJpeg) {
  try {
    PictureFileToJobOrThrow(fileName, autoJpeg);
    return true;
  } catch (const std::exception& e) {
    ShowError(e.what());
    return false;
  }
}

// sourceList is rewritten in modification-time order, oldest first, and the caller sees that
// order. stable_sort keeps the given order for equal times. A failing file is skipped while the
// rest are still added. Each failure adds one "Datei <name> <text>" entry, the entries are joined
// by "\r", and all are shown in one message at the end.
void TJobBuilder::DocumentFromPicturesList(std::vector<std::string>& sourceList, bool autoJpeg) {
  std::vector<std::pair<std::filesystem::file_time_type, std::string>> byTime;
  byTime.reserve(sourceList.size());
  for (auto& f : sourceList) byTime.emplace_back(ModificationTime(f), f);
  std::stable_sort(byTime.begin(), byTime.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t i = 0; i < byTime.size(); ++i) sourceList[i] = byTime[i].second;

  std::string errors;
  for (const auto& f : sourceList) {
    try {
      PictureFileToJobOrThrow(f, autoJpeg);
    } catch (const std::exception& e) {
      if (!errors.empty()) errors += "\r";
      errors += "Datei " + BaseName(f) + " " + e.what();
    }
  }
  if (!errors.empty()) ShowError(errors);
}

void TJobBuilder::DocumentFromPictures(bool autoJpeg, const TFileChoice& chooseFiles) {
  static const std::string kFilter =
      "JPEG-Grafikdatei (*.jpg)|*.jpg|JPEG-Grafikdatei (*.jpeg)|*.jpeg";
  // The question is asked only when the job already has pages; the default answer No keeps them.
  if (fJob.Count() > 0 &&
      Ask("Druckdatei löschen?", MsgButtons::YesNo, MsgResult::No) == MsgResult::Yes)
    fJob.Clear();
  do {
    try {
      // Without a chooseFiles callback the list stays empty, so each round only asks the follow-up
      // question.
      std::vector<std::string> files = chooseFiles ? chooseFiles(kFilter) : std::vector<std::string>{};
      if (!files.empty()) DocumentFromPicturesList(files, autoJpeg);
    } catch (const std::exception& e) {
      ShowWarning(e.what());
    }
  } while (Ask("Eine weitere Seite anhängen?", MsgButtons::YesNo, MsgResult::No) == MsgResult::Yes);

  if (fJob.Count() == 0) return;
  // Runs only when pages exist; the info message distinguishes one removed page from several and
  // stays silent for none.
  const int removed = fJob.EmptyPagesRemoveAll(true, false);
  if (removed == 1) {
    ShowInfo("Es wurde eine leere Seite entfernt");
  } else if (removed > 1) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "Es wurden %d leere Seiten entfernt", removed);
    ShowInfo(buf);
  }
  // Saves the whole job to memory and loads it back (with false), then selects the last page.
  auto ms = std::make_unique<TMemoryStream>();
  fJob.SaveToStream(*ms);
  ms->SetPosition(0);
  fJob.LoadFromStream(std::move(ms), false);
  if (fJob.Count() > 0) fJob.SetSeite(fJob.Count());
}

// Errors from Scan, such as "Nichts gescannt", propagate to the caller. The busy cursor appears
// only after scanning, while the pages are fitted, encoded and appended, each named "Scan".
void TJobBuilder::TwainScanDocuments(bool autoJpeg, bool quickScan) {
  const std::vector<QImage> pages = TScanAccess::Scan(fScanSource, quickScan);
  BusyCursor busy;
  for (const QImage& img : pages) {
    const QImage fitted = FitA4(img);
    AddJpegPage(autoJpeg ? ConvertToJpeg(fitted) : TScanAccess::ToJpeg(fitted), "Scan");
  }
}

std::vector<std::string> TJobBuilder::TwainSources() const { return TScanAccess::Sources(); }

}  // namespace kesp
