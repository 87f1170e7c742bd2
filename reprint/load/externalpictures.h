#pragma once
// Pictures that documents only name by key, answered from the client
// database (MAND_IMAGES_SELECT) through the picture cache: the job's
// outside-picture event of the reprint window.
#include <QSqlDatabase>
#include <memory>

namespace kesp {

class TCacheList;
class TDruckJob;
class TPictureFetcher;
class TStream;

// Cache limits of the reprint window's picture cache.
inline constexpr long long kPictureCacheMaxMemory = 536870912;
inline constexpr int kPictureCacheInterval = 600000;

class TExternalPictureSource {
 public:
  // The cache is shared across runs and stays the caller's.
  TExternalPictureSource(QSqlDatabase client, TCacheList& cache);
  ~TExternalPictureSource();

  // Fills m with the typed picture record of (baseKey, subKey); a negative
  // subKey is first looked up (the current version). Any failure leaves m
  // empty; subKey stays negative when no picture is known for baseKey.
  void LoadExternalImage(int baseKey, int& subKey, TStream& m);
  // The job's event: LoadExternalImage, and for an unknown base key a yellow
  // 300 x 100 bitmap "Externe Grafik _B-S nicht gefunden" with sub key 99999.
  void ExternalGrafikEvent(TDruckJob& job, int baseKey, int& subKey, TStream& m);
  // Installs ExternalGrafikEvent on job (the source must outlive it).
  void Attach(TDruckJob& job);

  // Statements sent to the database so far.
  int DatabaseRequests() const;

 private:
  std::unique_ptr<TPictureFetcher> fFetcher;
  TCacheList& fCache;
};

// Sets a cache up with the window's limits.
void ConfigurePictureCache(TCacheList& cache);

}  // namespace kesp
