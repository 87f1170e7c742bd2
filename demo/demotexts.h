#pragma once
// Text material of the demo documents (UTF-8): sentences of the letters,
// position texts of the tables and journal booking texts.
#include <string>
#include <vector>

#include "demo/demodata.h"

namespace kesp {

class TDemoRandom;

// The subject line of a document.
std::string DemoSubject(const TDemoDocumentInfo& info);
// A paragraph of 2 .. maxSentences different sentences fitting the kind, with inline codes
// (bold, italic, underline, colour, a marker) here and there.
std::string DemoParagraph(TDemoRandom& r, TDemoKind kind, int maxSentences = 4);
// The legal notice of a notice ("Rechtsbehelfsbelehrung"), one paragraph.
std::string DemoLegalNotice();
// A position of a notice, invoice or statement.
std::string DemoPositionText(TDemoRandom& r, TDemoKind kind);
// A booking text of a journal.
std::string DemoBookingText(TDemoRandom& r);

}  // namespace kesp
