#pragma once
// The page control of the reprint wizard: pages stacked on top of each other
// (no tabs), moved through by the window's buttons.
#include <QStackedWidget>
#include <functional>

namespace kesp {

class TWizardPageControl : public QStackedWidget {
  Q_OBJECT
 public:
  explicit TWizardPageControl(QWidget* parent = nullptr);

  void FirstPage() { GoToPage(0); }
  void LastPage() { GoToPage(count() - 1); }
  // Active index + 1 / - 1; beyond either end it stays (wraps with Loop).
  void NextPage();
  void PreviousPage();
  // Asks BeforePageChange (when the target differs), ignores targets out of
  // range or equal to the active page, remembers the last active page,
  // activates the target, then calls AfterPageChange.
  void GoToPage(int index);
  // Index of the page with this object name / this page; the active index
  // when not found.
  int IndexOfPage(const QString& name) const;
  int IndexOfPage(const QWidget* page) const;

  bool Loop() const { return fLoop; }
  void SetLoop(bool v) { fLoop = v; }
  int LastActivePage() const { return fLastActivePage; }

  // (current index, target index) -> false refuses the change.
  std::function<bool(int, int)> BeforePageChange;
  std::function<void()> AfterPageChange;

 private:
  bool fLoop = false;
  int fLastActivePage = -1;
};

}  // namespace kesp
