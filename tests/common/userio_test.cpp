/*
 * Checks Ask and ShowError through a capturing UserIO, and that without one Ask returns its
 * default answer.
 */
#include <gtest/gtest.h>

#include "common/userio.h"

using namespace kesp;

TEST(UserIO, CapturingRecordsAndAnswersInOrder) {
  CapturingUserIO io;
  ScopedUI guard(&io);
  io.answers = {MsgResult::No, MsgResult::Yes};
  // Answers are used in order; the third question finds the list empty and gets its default, and
  // all four calls are recorded.
  EXPECT_EQ(Ask("a?", MsgButtons::YesNoCancel, MsgResult::Cancel), MsgResult::No);
  EXPECT_EQ(Ask("b?", MsgButtons::YesNo, MsgResult::No), MsgResult::Yes);
  EXPECT_EQ(Ask("c?", MsgButtons::YesNo, MsgResult::No), MsgResult::No);  // default
  ShowError("kaputt");
  ASSERT_EQ(io.messages.size(), 4u);
  EXPECT_EQ(io.messages[3].type, MsgType::Error);
  EXPECT_EQ(io.messages[3].text, "kaputt");
}

TEST(UserIO, DefaultTakesTheDefaultAnswer) {
  EXPECT_EQ(Ask("weiter?", MsgButtons::YesNo, MsgResult::Yes), MsgResult::Yes);
  {
    BusyCursor c;
  }
}
