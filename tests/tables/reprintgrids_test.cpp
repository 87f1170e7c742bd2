// The export pop-up menu on the reprint window's grids (demo database).
#include <gtest/gtest.h>

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QSqlQueryModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "../reprintload/loadtestutil.h"
#include "common/appparams.h"
#include "common/settings.h"
#include "reprint/demo/demodb.h"
#include "reprint/ui/mainform.h"
#include "tables/ui/gridsave.h"
#include "tables/reprintui/reprintgrids.h"

namespace kesp {
namespace {

// The reprint main form is built on the shared demo database, recorded in a temporary ini, with a
// login callback that returns false. InstallGridExports gives each of the four grids a TDBGridSave
// child, found here with findChild. Each pop-up menu, with separators skipped, must list the seven
// commands in this order.
TEST(ReprintGrids, EveryGridOffersTheExportCommands) {
  QTemporaryDir dir;
  TRegistrySettings settings(QString::fromLatin1(TRegistrySettings::kDefaultKey), dir.filePath("settings.ini"));
  settings.WriteString("Nachdruck", "MasterDatabase", test::SharedDemo().master);
  TApplicationParamList args(QStringList{dir.filePath("nachdruck"), "/PASSWORD:pelic"}, QString());
  TForm1 form(args, settings, [](const QString&, QString&, QString&) { return false; });
  InstallGridExports(form);
  for (QAbstractItemView* grid : std::initializer_list<QAbstractItemView*>{form.ClientGrid, form.UserList, form.TypeList,
                                                                            form.ListBoxBereich}) {
    EXPECT_EQ(grid->contextMenuPolicy(), Qt::CustomContextMenu);
    auto* save = grid->findChild<TDBGridSave*>();
    ASSERT_NE(save, nullptr);
    QStringList captions;
    for (QAction* a : save->Data().PopupMenu()->actions())
      if (!a->isSeparator()) captions << a->text();
    EXPECT_EQ(captions, QStringList({"Kopieren", QString::fromUtf8("Öffne in Excel"), "Exportiere zu Excel-Datei",
                                     "Exportiere in Datei...", "Tabelle drucken...",
                                     QString::fromUtf8("Öffne in Excel Workstation"), "Excel-Datei Workstation"}));
  }
  // The client grid exports its visible columns, one line per client.
  auto* save = form.ClientGrid->findChild<TDBGridSave*>();
  const QStringList lines = save->CopyDataStringlist();
  // CopyDataStringlist yields one title line plus one line per query row. Its title line has one
  // tab-separated caption per visible column.
  ASSERT_EQ(lines.size(), form.IBQuery1->rowCount() + 1);
  EXPECT_GE(lines.size(), 2);
  const int visible = form.IBQuery1->columnCount() - 1;  // one column is hidden
  EXPECT_EQ(lines[0].split('\t').size(), visible);
}

}  // namespace
}  // namespace kesp
