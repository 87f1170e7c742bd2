/*
 * Moves a stack of pages one at a time. The four stepping methods only pick a target index and
 * pass it to GoToPage. GoToPage alone asks the BeforePageChange veto, records the page being left
 * and fires AfterPageChange.
 */
#include "reprint/ui/wizardpagecontrol.h"

namespace kesp {

TWizardPageControl::TWizardPageControl(QWidget* parent) : QStackedWidget(parent) {}

void TWizardPageControl::NextPage() {
  int target = currentIndex() + 1;
  // With 3 pages at index 2, the target becomes 0 with Loop on, else 2, which GoToPage then
  // ignores as unchanged.
  if (target >= count()) target = fLoop ? 0 : count() - 1;
  GoToPage(target);
}

void TWizardPageControl::PreviousPage() {
  int target = currentIndex() - 1;
  if (target < 0) target = fLoop ? count() - 1 : 0;
  GoToPage(target);
}

void TWizardPageControl::GoToPage(int index) {
  const int active = currentIndex();
  if (BeforePageChange && index != active && !BeforePageChange(active, index)) return;
  if (index < 0 || index >= count() || index == active) return;
  fLastActivePage = active;
  setCurrentIndex(index);
  if (AfterPageChange) AfterPageChange();
}

int TWizardPageControl::IndexOfPage(const QString& name) const {
  for (int i = 0; i < count(); ++i)
    if (widget(i)->objectName().compare(name, Qt::CaseInsensitive) == 0) return i;
  return currentIndex();
}

int TWizardPageControl::IndexOfPage(const QWidget* page) const {
  const int i = indexOf(const_cast<QWidget*>(page));
  return i >= 0 ? i : currentIndex();
}

}  // namespace kesp
