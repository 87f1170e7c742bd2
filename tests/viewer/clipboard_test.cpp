/*
 * Tests for copying print-job documents through the system clipboard between viewer controls. One
 * TDruckControl copies a document as a length-prefixed block under the DruckClipBoard mime type,
 * and another checks for that block and pastes it as appended documents. Each test starts from an
 * emptied clipboard and cleared print settings. Every question or message goes to a
 * CapturingUserIO, whose queued answers drive the copy and paste commands. Further cases check the
 * block layout, the refusal of foreign or truncated data, and the rules for naming and registering
 * a clipboard format.
 */
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>

#include "common/userio.h"
#include "tests/viewer/viewer_test_support.h"
#include "viewer/document/clipboardformat.h"
#include "viewer/druckcontrol.h"
#include "viewer/prndata.h"

using namespace kesp;
using namespace kesp::test;

namespace {

// Collects the text of every text-out component on every page, in page order, and skips all other
// component types; the static_cast is only reached after the Typ check has picked kTypTextOut.
std::vector<std::string> Texts(TDruckJob& job) {
  std::vector<std::string> r;
  for (int i = 0; i < job.Count(); ++i)
    for (const auto& c : job.Pages(i)->Components())
      if (c->Typ() == kTypTextOut) r.emplace_back(static_cast<TTextOutComponent*>(c.get())->Text());
  return r;
}

class ClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Emptying the clipboard keeps content left by an earlier test from making
    // CanPasteFromClipBoard true.
    ClearPrintSettings();
    QGuiApplication::clipboard()->clear();
  }
  // io is declared before ui, so it exists when ScopedUI takes its address and is destroyed after
  // it.
  CapturingUserIO io;
  ScopedUI ui{&io};
};

TEST_F(ClipboardTest, ADocumentCopiedInOneViewerPastesIntoAnother) {
  TDruckControl a, b;
  AddDocuments(a.DruckJob(), {2, 3, 1});
  // With 2 + 3 + 1 pages, the second document covers pages 3 to 5 (indexes 2 to 4), so page 4
  // selects it whichever base SetSeite counts from.
  a.DruckJob().SetSeite(4);  // document 2
  EXPECT_FALSE(b.CanPasteFromClipBoard());
  // -1 copies the document shown, as the expected "D2" texts confirm.
  a.CopyDocumentToClipBoard(-1);
  ASSERT_TRUE(b.CanPasteFromClipBoard());
  b.PasteFromClipBoard();
  EXPECT_EQ(b.DruckJob().Count(), 3);
  EXPECT_EQ(b.DruckJob().AnzahlDokumente(), 1);
  EXPECT_EQ(Texts(b.DruckJob()), (std::vector<std::string>{"D2 S1", "D2 S2", "D2 S3"}));
  EXPECT_EQ(b.DruckJob().Pages(0)->PageName(), "Dokument 2");
  // pasting appends
  b.PasteFromClipBoard();
  EXPECT_EQ(b.DruckJob().AnzahlDokumente(), 2);
  EXPECT_EQ(b.DruckJob().Count(), 6);
  // a numbered document
  a.CopyDocumentToClipBoard(3);
  b.PasteFromClipBoard();
  EXPECT_EQ(Texts(b.DruckJob()).back(), "D3 S1");
}

TEST_F(ClipboardTest, ForeignClipboardContentIsAnUnknownFormat) {
  TDruckControl b;
  // Plain text has no job block, so CanPasteFromClipBoard is false and pasting throws.
  QGuiApplication::clipboard()->setText(QStringLiteral("Hallo"));
  EXPECT_FALSE(b.CanPasteFromClipBoard());
  try {
    b.PasteFromClipBoard();
    FAIL() << "no error";
  } catch (const EKespError& e) {
    EXPECT_STREQ(e.what(), "Zwischenablage hat ein unbekanntes Format");
  }
  // a block that claims more bytes than it has is not taken
  auto* data = new QMimeData;
  // The first four bytes are the length header, and only two payload bytes follow it.
  data->setData(DruckClipBoard().MimeType(), QByteArray("\xff\xff\x00\x00xy", 6));
  QGuiApplication::clipboard()->setMimeData(data);
  // HasFormat only sees that the mime type is present; reading the block fails, so nothing reaches
  // the job.
  EXPECT_TRUE(DruckClipBoard().HasFormat());
  EXPECT_EQ(DruckClipBoard().PasteStreamFromClipBoard(), nullptr);
  EXPECT_THROW(b.PasteFromClipBoard(), EKespError);
  EXPECT_EQ(b.DruckJob().Count(), 0);
}

TEST_F(ClipboardTest, BlockLayout) {
  // A block is a four-byte little-endian length followed by the payload: "abc" gives 03 00 00 00
  // and then "abc".
  const QByteArray empty = TSpecialClipBoard::MakeBlock(nullptr, 0);
  EXPECT_EQ(empty, QByteArray(4, '\0'));
  const QByteArray block = TSpecialClipBoard::MakeBlock("abc", 3);
  EXPECT_EQ(block, QByteArray("\x03\x00\x00\x00" "abc", 7));
  QByteArray payload;
  // ReadBlock takes exactly the announced length and ignores the trailing bytes.
  ASSERT_TRUE(TSpecialClipBoard::ReadBlock(block + "tail", payload));
  EXPECT_EQ(payload, QByteArray("abc"));
  // Two bytes are shorter than the header, so reading fails.
  EXPECT_FALSE(TSpecialClipBoard::ReadBlock(QByteArray("\x01\x00", 2), payload));
  // an empty stream makes a block holding only the length 0
  TMemoryStream ms;
  DruckClipBoard().CopyStreamToClipBoard(ms);
  EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data(DruckClipBoard().MimeType()), QByteArray(4, '\0'));
}

// A fresh TSpecialClipBoard has the placeholder name and format 0, and copying throws until
// RegisterFormat has run.
TEST_F(ClipboardTest, FormatNameAndRegistration) {
  TSpecialClipBoard c;
  EXPECT_EQ(c.FormatName(), QStringLiteral("Kein Formatname"));
  EXPECT_EQ(c.ClipboardFormat(), 0u);
  TMemoryStream ms;
  try {
    c.CopyStreamToClipBoard(ms);
    FAIL();
  } catch (const EKespError& e) {
    EXPECT_STREQ(e.what(), "KESP-ClipBoard noch nicht registriert");
  }
  c.SetFormatName(QStringLiteral("QRM-DruckJob"));
  c.RegisterFormat();
  // the same name gives the same format, as in a second running instance
  EXPECT_EQ(c.ClipboardFormat(), DruckClipBoard().ClipboardFormat());
  EXPECT_NE(c.ClipboardFormat(), 0u);
  // Setting the same name again after registration is allowed, but a different name throws.
  EXPECT_NO_THROW(c.SetFormatName(QStringLiteral("QRM-DruckJob")));
  try {
    c.SetFormatName(QStringLiteral("Anders"));
    FAIL();
  } catch (const EKespError& e) {
    EXPECT_STREQ(e.what(), "KESP-ClipBoard ist bereits registriert, Namensänderung nicht möglich!");
  }
  // The mime type wraps the format name in Qt's windows-mime form.
  EXPECT_EQ(DruckClipBoard().MimeType(), QStringLiteral("application/x-qt-windows-mime;value=\"QRM-DruckJob\""));
}

// Two one-page documents make the copy command ask Yes/All/Cancel. All gets the
// unsupported-version message and copies nothing, Cancel copies nothing, and Yes copies the active
// document.
TEST_F(ClipboardTest, CopyCommandAsksWithSeveralDocuments) {
  TDruckControl a;
  AddDocuments(a.DruckJob(), {1, 1});
  a.DruckJob().SetSeite(2);
  io.answers = {MsgResult::All};
  a.PrnData().ActionCopy->trigger();
  ASSERT_EQ(io.messages.size(), 2u);
  EXPECT_EQ(io.messages[0].text, "Nur das aktive Dokument oder alle?");
  EXPECT_EQ(io.messages[0].buttons, MsgButtons::YesAllCancel);
  EXPECT_EQ(io.messages[1].text, "Sorry, von dieser Version nicht unterstützt!");
  EXPECT_FALSE(DruckClipBoard().HasFormat());
  // Clearing io drops the earlier messages and answers before the next command runs.
  io.Clear();
  io.answers = {MsgResult::Cancel};
  a.PrnData().ActionCopy->trigger();
  EXPECT_FALSE(DruckClipBoard().HasFormat());
  io.answers = {MsgResult::Yes};
  a.PrnData().ActionCopy->trigger();
  EXPECT_TRUE(DruckClipBoard().HasFormat());
}

TEST_F(ClipboardTest, KeysCopyAndPaste) {
  TDruckControl a, b;
  AddDocuments(a.DruckJob(), {1, 2});
  a.DruckJob().SetSeite(2);
  AddDocuments(b.DruckJob(), {1});
  b.DruckJob().SetSeite(1);
  // Ctrl+Insert copies without asking; Shift+Insert pastes only after a Yes.
  QKeyEvent copy(QEvent::KeyPress, Qt::Key_Insert, Qt::ControlModifier);
  EXPECT_TRUE(a.DoKeyDown(&copy));
  ASSERT_FALSE(io.messages.empty());
  EXPECT_EQ(io.messages.back().text, "Das Einzeldokument wurde in die Zwischenablage kopiert.");
  io.answers = {MsgResult::Yes};
  QKeyEvent paste(QEvent::KeyPress, Qt::Key_Insert, Qt::ShiftModifier);
  EXPECT_TRUE(b.DoKeyDown(&paste));
  EXPECT_EQ(io.messages.back().text, "Dokument aus der Zwischenablage einfügen?");
  // b had one document, so the paste makes two. The view then lists the two pages of the pasted
  // document.
  EXPECT_EQ(b.DruckJob().AnzahlDokumente(), 2);
  EXPECT_EQ(b.DruckJob().Group(), 2);  // the pasted (last) document is shown
  EXPECT_EQ(b.DocumentViewPageList().Count(), 2);
  // declined: nothing pasted
  io.answers = {MsgResult::No};
  EXPECT_TRUE(b.DoKeyDown(&paste));
  EXPECT_EQ(b.DruckJob().AnzahlDokumente(), 2);
}

}  // namespace
