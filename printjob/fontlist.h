#pragma once
// The font names a job uses; font-name components refer to them by index.
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kesp {

class TFontCheckList {
 public:
  // Index of an equal entry (compared without regard to letter case), or of
  // the new entry.
  int Add(std::string_view name);
  int IndexOf(std::string_view name) const;
  int Count() const { return static_cast<int>(fItems.size()); }
  const std::string& Strings(int i) const { return fItems.at(static_cast<size_t>(i)); }
  const std::vector<std::string>& Items() const { return fItems; }
  void Clear();
  // Reports the fonts that are not installed (warning, OK) when a font test
  // is installed (SetFontInstalledHook); without one nothing is checked.
  void CheckMessage() const;

 private:
  std::vector<std::string> fItems;
  std::unordered_map<std::string, int> fIndex;  // upper-case name -> index
};

// Whether a font (code page 1252 name) is installed; set by the renderer.
using TFontInstalledHook = std::function<bool(const std::string& name)>;
void SetFontInstalledHook(TFontInstalledHook hook);

// Upper case of code page 1252 text.
std::string AnsiUpperCase(std::string_view s);

}  // namespace kesp
