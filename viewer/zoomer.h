#pragma once
// The floating zoom scale shown while the zoom is dragged with the mouse
// (Ctrl + left button on a page): a narrow stay-on-top window with a tick
// every 25 % and the current value at the mouse.
#include <QTimer>
#include <QWidget>

namespace kesp {

class Tprn_zoomer : public QWidget {
 public:
  explicit Tprn_zoomer(QWidget* parent = nullptr);
  // Shows the scale with the current value at the global point.
  void ShowAt(QPoint globalPos, int minimum, int maximum, int value);
  void SetValue(int value);
  int Value() const { return fValue; }
  int ValueMin() const { return fValueMin; }
  int ValueMax() const { return fValueMax; }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  int fValueMin = 10;
  int fValueMax = 600;
  int fValue = 10;
  QPoint fAnchor;
  QTimer fRepaintOnce;
};

}  // namespace kesp
