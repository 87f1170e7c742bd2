// The viewer's print commands reach the print dialog.
#include <gtest/gtest.h>

#include <QApplication>

#include "apps/common/gui/kespstartup_gui.h"
#include "common/session.h"
#include "common/userio.h"
#include "printing/dialog/printdialog.h"
#include "device/kespprinter.h"
#include "tests/printing/cups_fixture.h"
#include "tests/printing/pcl_decode.h"
#include "tests/render/testjobs.h"
#include "tests/support/widgetapp.h"
#include "viewer/druckcontrol.h"

namespace kesp {
namespace {

using namespace std::chrono_literals;

TEST(ViewerPrint, CurrentPageCommandPrintsThroughTheDialog) {
  test::EnsureWidgetApp();
  test::EnsureRenderApp();
  const std::string why = test::EnsureCupsd();
  ASSERT_TRUE(why.empty()) << why;
  test::TJetDirectListener l;
  test::TCupsTestQueue raw(test::TCupsTestQueue::Raw, "kviewer", l.Uri());
  ASSERT_TRUE(raw.Ok()) << raw.Error();
  // Refresh rereads the queue list so the queue created just above can be found by name before it
  // is selected.
  Printer().Refresh();
  Printer().SetPrinterIndex(Printer().IndexOf(raw.Name()));
  SetRemoteSession(false);

  // the print dialog as the programs install it
  TKespStartupOptions parts;
  parts.printDialog = PrintDialogStep();
  // The startup object is built before the viewer, and the viewer built after it is expected to
  // report a print runner.
  const TKespStartup startup(std::move(parts));
  TDruckControl viewer;
  EXPECT_TRUE(viewer.HasPrintRunner());
  // Three pages numbered 1 to 3, each with one text "x" at 500, 500; page 2 is made current, so
  // printing the current page must yield exactly one PCL page.
  for (int n = 1; n <= 3; ++n) test::AddText(*test::AddPage(viewer.DruckJob(), n), 500, 500, "x");
  viewer.DruckJob().SetSeite(2);
  CapturingUserIO io;
  ScopedUI ui(&io);
  viewer.RealDruck(3);  // "Aktuelle Seite": prints at once
  // The streamed text is only evaluated when the expectation fails, that is when messages is not
  // empty, so reading element 0 there stays in range.
  EXPECT_TRUE(io.messages.empty()) << io.messages[0].text;
  ASSERT_TRUE(l.WaitForJobs(1, 30s));
  test::TPclJob pcl;
  std::string error;
  ASSERT_TRUE(test::DecodePcl(l.Jobs()[0], pcl, &error)) << error;
  EXPECT_EQ(pcl.pages.size(), 1u);
}

}  // namespace
}  // namespace kesp
