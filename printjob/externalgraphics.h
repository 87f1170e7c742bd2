#pragma once
// Cache of pictures supplied from outside the job (outside-picture components, type 202).
#include <memory>
#include <string>
#include <vector>

#include "printjob/graphics.h"
#include "printjob/modelgeneration.h"

namespace kesp {

class TDruckJob;
class TExternalGraphicList;

class TExternalGraphic {
 public:
  TExternalGraphic(TExternalGraphicList* list, int baseKey, int subKey, int saveSubKey)
      : fBaseKey(baseKey), fSubKey(subKey), fSaveSubKey(saveSubKey), fExternalGraphicList(list) {}

  int ConstBit() const { return fConstBit; }  // index in ConstGraphicList while embedded, else -1
  int BaseKey() const { return fBaseKey; }
  int SubKey() const { return fSubKey; }
  int SaveSubKey() const { return fSaveSubKey; }
  // "EXT_<base>_<sub>_<savesub>"
  std::string IDString() const;
  // The picture (taken from the shared pictures while embedded), or nullptr.
  const TGraphic* Graphic(const TDruckJob& job) const;
  // The picture while not embedded.
  const std::unique_ptr<TGraphic>& OwnGraphic() const { return fGraphic; }
  void SetGraphic(std::unique_ptr<TGraphic> g) { NoteModelChanged(); fGraphic = std::move(g); }

 private:
  friend class TDruckJob;
  friend class TExternalGraphicList;
  int fConstBit = -1;
  int fBaseKey, fSubKey, fSaveSubKey;
  TExternalGraphicList* fExternalGraphicList;
  std::unique_ptr<TGraphic> fGraphic;
};

class TExternalGraphicList {
 public:
  // Appends a new entry (owned by the list).
  TExternalGraphic* Add(int baseKey, int subKey, int saveSubKey);
  // First entry with this base key whose sub key or save sub key equals
  // subKey and, unless saveSubKey is -1, whose save sub key equals saveSubKey
  // or is -1. A found entry gives its save sub key to a saveSubKey of -1.
  TExternalGraphic* FindExternalGraphic(int baseKey, int subKey, int& saveSubKey) const;
  int Count() const { return static_cast<int>(fItems.size()); }
  TExternalGraphic* Items(int i) const { return fItems.at(static_cast<size_t>(i)).get(); }
  void Clear() { NoteModelChanged(); fItems.clear(); }

 private:
  std::vector<std::unique_ptr<TExternalGraphic>> fItems;
};

}  // namespace kesp
