/*
 * Attaches a TDBGridSave to each of the form's four item views, skipping null ones, so each view
 * gets the export menu. Nothing is stored on the form.
 */
#include "tables/reprintui/reprintgrids.h"

#include <QListWidget>
#include <QTableView>
#include <QTreeWidget>

#include "reprint/ui/mainform.h"
#include "tables/ui/gridsave.h"

namespace kesp {

void InstallGridExports(TForm1& form) {
  for (QAbstractItemView* grid : std::initializer_list<QAbstractItemView*>{form.ClientGrid, form.UserList, form.TypeList,
                                                                            form.ListBoxBereich})
    if (grid) new TDBGridSave(grid);  // owned by the grid
}

}  // namespace kesp
