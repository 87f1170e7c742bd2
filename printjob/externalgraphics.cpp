/*
 * Entries are keyed by base key, sub key and save sub key and owned by their list. A picture comes
 * from the job's ConstGraphicList at fConstBit while that index is 0 or more, otherwise from the
 * entry's own fGraphic.
 */
#include "printjob/externalgraphics.h"

#include "printjob/druckjob.h"

namespace kesp {

std::string TExternalGraphic::IDString() const {
  return "EXT_" + std::to_string(fBaseKey) + "_" + std::to_string(fSubKey) + "_" +
         std::to_string(fSaveSubKey);
}

const TGraphic* TExternalGraphic::Graphic(const TDruckJob& job) const {
  // An index past the end of the shared list gives nullptr; it does not fall back to fGraphic.
  if (fConstBit >= 0) {
    const auto& list = job.ConstGraphicList();
    if (fConstBit < static_cast<int>(list.size())) return list[static_cast<size_t>(fConstBit)].get();
    return nullptr;
  }
  return fGraphic.get();
}

TExternalGraphic* TExternalGraphicList::Add(int baseKey, int subKey, int saveSubKey) {
  NoteModelChanged();
  fItems.push_back(std::make_unique<TExternalGraphic>(this, baseKey, subKey, saveSubKey));
  return fItems.back().get();
}

TExternalGraphic* TExternalGraphicList::FindExternalGraphic(int baseKey, int subKey,
                                                            int& saveSubKey) const {
  for (const auto& e : fItems) {
    if (e->fBaseKey != baseKey) continue;
    if (e->fSubKey != subKey && e->fSaveSubKey != subKey) continue;
    if (saveSubKey != -1 && e->fSaveSubKey != saveSubKey && e->fSaveSubKey != -1) continue;
    // Example: entry (5, 7, 9) searched with subKey 9 and saveSubKey -1 matches through its save
    // sub key and sets saveSubKey to 9. Searched with saveSubKey 3, it is skipped.
    if (saveSubKey == -1) saveSubKey = e->fSaveSubKey;
    return e.get();
  }
  return nullptr;
}

}  // namespace kesp
