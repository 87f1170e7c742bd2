// The program itself, started as operators and scripts start it: making a
// demo database and a batch reprint from it into a print file and a PDF.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include "printjob/druckjob.h"
#include "tests/support/toolrun.h"

using namespace kesp;

TEST(NachdruckProgram, CreatesADemoDatabaseAndReprintsFromItInBatchMode) {
  QTemporaryDir dir;
  const QString demo = dir.filePath("demo");
  const test::ToolRun made = test::RunTool(NACHDRUCK_PATH, {"--create-demo", demo, "--documents", "40"}, 300000);
  ASSERT_EQ(made.code, 0) << made.err;
  ASSERT_TRUE(QFileInfo::exists(demo + "/mandanten.gdb"));

  const QString out = dir.filePath("job.bwa"), pdf = dir.filePath("job.pdf");
  const test::ToolRun run = test::RunTool(
      NACHDRUCK_PATH,
      {"--batch", "--master", demo + "/mandanten.gdb", "--client", "1", "--date-kind", "document", "--from",
       "2000-01-01", "--to", "2100-12-31", "--order", "1", "--out", out, "--pdf", pdf},
      300000);
  // 0, or 3 when some demo documents carry an error code
  EXPECT_TRUE(run.code == 0 || run.code == 3) << run.code << run.err;
  TDruckJob job;
  ASSERT_TRUE(job.LoadFromFile(out.toStdString())) << run.err;
  EXPECT_GT(job.AnzahlDokumente(), 30);
  EXPECT_GT(QFileInfo(pdf).size(), 10000);

  const test::ToolRun bad = test::RunTool(NACHDRUCK_PATH, {"--batch", "--client", "1"}, 60000);
  EXPECT_EQ(bad.code, 2) << bad.err;
  EXPECT_FALSE(bad.err.empty());
}
