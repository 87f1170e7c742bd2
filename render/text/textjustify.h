#pragma once
// Justified lines (TTextOutCalulate): the words of a line spread over the
// formatted component's width; any remainder falls to the later gaps.
#include <QString>
#include <vector>

#include "render/canvas/canvastypes.h"

namespace kesp {

class TKCanvas;
class TTextOutComponent;
class TTextOutComponentFormated;

class TTextOutCalulate {
 public:
  // Marks an item that goes on where the previous one ended.
  static constexpr int kContinue = -12345;

  struct TTextOutItem {
    QString fText;    // the word with its trailing blanks
    int fx = kContinue;
    int fy = 0;
    int fw = 0;       // width without the trailing blanks
    int fwSpaces = 0; // width with them
    int fAddx = 0;    // extra space in front of the word
  };

  TTextOutCalulate(TTextOutComponent& owner, TKCanvas* printerCanvas, TKCanvas& canvas);

  // Trims text and adds one item per word: the first at x, the others continuing.
  void AddItem(int x, int y, bool noFont, const QString& text);
  // Measures the items and shares the spare width (two or more words).
  void CalcSizes();
  // Draws the items on the canvas (its font saved and restored).
  void OutText();

  const std::vector<TTextOutItem>& Items() const { return fItems; }

 private:
  TTextOutComponent& fOwner;
  TTextOutComponentFormated* fFormated;
  TKCanvas& fCanvas;
  TKCanvas* fPrinterCanvas;
  std::vector<TTextOutItem> fItems;
};

}  // namespace kesp
