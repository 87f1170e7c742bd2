// Sending tray sequences to a real cupsd queue and their display text.
#include <gtest/gtest.h>

#include <QPainter>
#include <string>

#include "device/escape_bytes.h"
#include "device/kespprinter.h"
#include "device/sequences_printer.h"
#include "printjob/sequences.h"
#include "tests/printing/cups_fixture.h"
#include "tests/printing/pcl_decode.h"

namespace kesp {
namespace {

using namespace std::chrono_literals;
using test::TCupsTestQueue;
using test::TJetDirectListener;

constexpr const char* kRawDriver = "Local Raw Printer";  // CUPS's make and model of a raw queue

class PrinterSequences : public ::testing::Test {
 protected:
  void SetUp() override {
    // Unlike the bwatool tests, a missing cupsd makes these tests fail instead of skipping them.
    const std::string why = test::EnsureCupsd();
    ASSERT_TRUE(why.empty()) << why;
    test::EnsureGuiApp();
  }
  // Selects q on p by its name after refreshing the queue list; a negative index means the queue
  // is not listed.
  void Select(TKespPrinter& p, const TCupsTestQueue& q) {
    ASSERT_TRUE(q.Ok()) << q.Error();
    p.Refresh();
    const int idx = p.IndexOf(q.Name());
    ASSERT_GE(idx, 0) << q.Name();
    p.SetPrinterIndex(idx);
  }
};

// Builds notation for exactly the given number of bytes: 5 bytes of escape sequence plus plain
// characters for the rest. For example, 1025 gives 5 + 1020. bytes must be at least 5.
std::string LongSequence(size_t bytes) {
  std::string s = "#027&l1H";  // 5 bytes
  s.append(bytes - 5, 'x');
  return s;
}

// Pages on a raw queue: each page's tray sequence arrives in front of it;
// a sequence of 1026 bytes is refused with an error and nothing is sent.
TEST_F(PrinterSequences, RawQueueGetsTheSequencesBeforeThePages) {
  TJetDirectListener l;
  TCupsTestQueue raw(TCupsTestQueue::Raw, "kseq", l.Uri());
  TKespPrinter p;
  Select(p, raw);
  // "Leer" exists only for another driver, so on the raw queue it is not found and nothing is sent
  // for it.
  TPrinterDeviceSequenzes table;
  table.Add(kRawDriver, "Schacht 1", "#027&l1H");
  table.Add(kRawDriver, "Duplex", "#027&l4H#027&l1S");
  table.Add(kRawDriver, "Voll", LongSequence(1025));
  table.Add(kRawDriver, "Zu lang", LongSequence(1026));
  table.Add("Other Driver", "Leer", "#027&l2H");

  const char* bins[] = {"Schacht 1", "", "Duplex", "Leer", "Voll", "Zu lang"};
  std::vector<std::string> expected;
  p.SetTitle("Schachtsequenzen");
  p.BeginDoc_1();
  p.StartDoc_1();
  // Each bin's sequence is sent just before its page, so decoded page i must start with the bytes
  // of bins[i]. A refused or missing sequence expects nothing in front of its page.
  for (const char* bin : bins) {
    if (std::string(bin) == "Zu lang") {
      try {
        OutESCToHandle(p, &table, bin);
        ADD_FAILURE() << "no error for 1026 bytes";
      } catch (const EEscSequenceTooLong& e) {
        EXPECT_EQ(e.ByteCount(), 1026u);
        EXPECT_NE(std::string(e.what()).find("\"Zu lang\" ergibt 1026 Bytes"), std::string::npos);
      }
      expected.push_back("");
    } else {
      // OutESCToHandle returns the number of bytes it sent. That count is compared with the
      // converted table entry.
      const int sent = OutESCToHandle(p, &table, bin);
      std::string seq;
      if (FindSequenz(table, kRawDriver, bin, &seq)) {
        expected.push_back(*EscNotationToBytes(seq));
      } else {
        expected.push_back("");
      }
      EXPECT_EQ(sent, int(expected.back().size())) << bin;
    }
    p.NewPage_1();
    QPainter* c = p.Canvas();
    ASSERT_NE(c, nullptr);
    c->fillRect(50, 50, 10, 10, Qt::black);
    p.EndPage_1();
  }
  p.EndDoc_1();
  ASSERT_TRUE(l.WaitForJobs(1, 30s));
  test::TPclJob job;
  std::string err;
  // DecodePcl splits the captured job into pages, together with the bytes in front of each one.
  ASSERT_TRUE(test::DecodePcl(l.Jobs()[0], job, &err)) << err;
  ASSERT_EQ(job.pages.size(), std::size(bins));
  for (size_t i = 0; i < job.pages.size(); ++i)
    EXPECT_EQ(job.pages[i].before, expected[i]) << bins[i];
  // Page index 4 is "Voll", so all 1025 bytes at the limit must arrive.
  EXPECT_EQ(job.pages[4].before.size(), 1025u);
}

TEST_F(PrinterSequences, DisplayText) {
  TJetDirectListener l;
  TCupsTestQueue raw(TCupsTestQueue::Raw, "kseqr", l.Uri());
  TCupsTestQueue pcl(TCupsTestQueue::GenericPcl, "kseqp", l.Uri());
  TKespPrinter p;
  Select(p, raw);
  // A second printer object reads the PCL queue's driver name, so p stays on the raw queue.
  const std::string pclDriver = [&] {
    TKespPrinter q;
    q.Refresh();
    q.SetPrinterIndex(q.IndexOf(pcl.Name()));
    return q.DriverName();
  }();
  TPrinterDeviceSequenzes table;
  table.Add(kRawDriver, "Schacht 1", "#027&l1H");
  table.Add(kRawDriver, "F\xE4" "cher", LongSequence(2000));  // code page 1252 name
  table.Add(pclDriver, "Schacht 1", "#027&l4H");

  // A found sequence is shown as its notation followed by "\r".
  EXPECT_EQ(OutESCToHandleText(p, &table, "Schacht 1"), "#027&l1H\r");
  // An unknown bin and a missing table give the same "<driver> <bin> nicht gefunden!" text.
  EXPECT_EQ(OutESCToHandleText(p, &table, "Schacht 9"),
            "Local Raw Printer Schacht 9 nicht gefunden!");
  EXPECT_EQ(OutESCToHandleText(p, nullptr, "Schacht 1"),
            "Local Raw Printer Schacht 1 nicht gefunden!");
  // A too-long sequence is still shown from its start, with a note of its byte count and the 1025
  // limit at the end.
  const std::string tooLong = OutESCToHandleText(p, &table, "F\xE4" "cher");
  const std::string note = "\rSequenz zu lang: 2000 Bytes (höchstens 1025)\r";
  ASSERT_GT(tooLong.size(), note.size());
  EXPECT_EQ(tooLong.substr(tooLong.size() - note.size()), note);
  EXPECT_EQ(tooLong.substr(0, 8), "#027&l1H");

  // On the PCL queue the raw driver's entries no longer apply. Its own "Schacht 1" is shown with a
  // note that the printer takes no ESC, and the 1252 bin name comes back as UTF-8 in the not-found
  // text.
  Select(p, pcl);
  EXPECT_EQ(OutESCToHandleText(p, &table, "Schacht 1"),
            "#027&l4H\rDrucker unterstützt kein ESC\r");
  EXPECT_EQ(OutESCToHandleText(p, &table, "F\xE4" "cher"),
            pclDriver + " Fächer nicht gefunden!");
  // Nothing is sent to a queue that takes no raw data.
  EXPECT_EQ(OutESCToHandle(p, &table, "Schacht 1"), 0);
}

}  // namespace
}  // namespace kesp
