/*
 * Spreads one line's words over a formatted component's width. AddItem splits trimmed text into
 * words, and each word keeps its trailing blanks. CalcSizes measures the words and hands the spare
 * width to the gaps between them. OutText then draws the words left to right. Items collect over
 * AddItem calls until OutText draws them.
 */
#include "render/text/textjustify.h"

#include "printjob/components_text.h"
#include "render/canvas/canvas.h"
#include "render/page/rounding.h"

namespace kesp {

// fFormated stays null unless the owner is a formatted component; CalcSizes then spreads against a
// width of 0.
TTextOutCalulate::TTextOutCalulate(TTextOutComponent& owner, TKCanvas* printerCanvas,
                                   TKCanvas& canvas)
    : fOwner(owner),
      fFormated(owner.Typ() == kTypTextOutFormated ? static_cast<TTextOutComponentFormated*>(&owner)
                                                   : nullptr),
      fCanvas(canvas),
      fPrinterCanvas(printerCanvas) {}

void TTextOutCalulate::AddItem(int x, int y, bool /*noFont*/, const QString& text) {
  auto blank = [](QChar c) { return c.unicode() <= 32; };
  int b = 0, e = static_cast<int>(text.size());
  while (b < e && blank(text[b])) ++b;
  while (e > b && blank(text[e - 1])) --e;
  int start = b;
  for (int i = b + 1; i <= e; ++i) {
    // A word ends where a non-blank follows a blank, so "ab  cd" gives "ab  " and "cd"; an
    // all-blank text adds no item.
    if (i == e || (!blank(text[i]) && blank(text[i - 1]))) {
      TTextOutItem item;
      item.fText = text.mid(start, i - start);
      // Only the first item of all calls is placed absolutely.
      item.fx = fItems.empty() ? x : kContinue;
      item.fy = y;
      fItems.push_back(std::move(item));
      start = i;
    }
  }
}

void TTextOutCalulate::CalcSizes() {
  const int count = static_cast<int>(fItems.size());
  if (count < 2) return;
  int sum = 0;
  for (int i = 0; i < count; ++i) {
    TTextOutItem& item = fItems[static_cast<size_t>(i)];
    QString word = item.fText;
    while (!word.isEmpty() && word.back().unicode() <= 32) word.chop(1);
    item.fw = fCanvas.TextWidth(word);
    item.fwSpaces = fCanvas.TextWidth(item.fText);
    // The last word counts without its trailing blanks, every other word with them.
    sum = Sum(sum, i == count - 1 ? item.fw : item.fwSpaces);
  }
  int spare = Sum(fFormated ? fFormated->Width() : 0, -static_cast<long long>(sum));
  for (int i = 1; i < count; ++i) {
    // Each gap takes the remaining spare divided by the remaining gaps: 10 spare over three gaps
    // gives 3, 3, 4.
    const int share = spare / (count - i);
    fItems[static_cast<size_t>(i)].fAddx = share;
    spare -= share;
  }
}

void TTextOutCalulate::OutText() {
  if (fItems.empty()) return;
  CalcSizes();
  const TKFont font = fCanvas.Font();
  int x = fItems.front().fx;
  for (const TTextOutItem& item : fItems) {
    if (item.fx != kContinue) x = item.fx;
    x = Sum(x, item.fAddx);
    fCanvas.TextOut(x, item.fy, item.fText);
    x = Sum(x, item.fwSpaces);
  }
  fCanvas.SetFont(font);
}

}  // namespace kesp
