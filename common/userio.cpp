/*
 * Routes every message, question and busy-cursor request through one process-wide UserIO pointer
 * that falls back to a stderr writer when none is installed. The shorthands, RunGuarded and the
 * busy and event helpers all go through UI(), so an implementation installed with SetUI receives
 * every later call. The stderr and capturing implementations never wait for the operator: they
 * answer with the default or from a scripted queue.
 */
#include "common/userio.h"

#include "common/busy.h"

#include <atomic>
#include <exception>
#include <cstdio>

namespace kesp {
namespace {

StderrUserIO& DefaultIO() {
  static StderrUserIO io;
  return io;
}

// Atomic so UI() can read it while SetUI swaps it; null stands for DefaultIO.
std::atomic<UserIO*> gIO{nullptr};

const char* TypeName(MsgType t) {
  switch (t) {
    case MsgType::Error: return "Fehler";
    case MsgType::Warning: return "Warnung";
    case MsgType::Information: return "Information";
    case MsgType::Confirmation: return "Frage";
  }
  return "";
}

const char* AnswerName(MsgResult r) {
  switch (r) {
    case MsgResult::Ok: return "OK";
    case MsgResult::Yes: return "Ja";
    case MsgResult::No: return "Nein";
    case MsgResult::Cancel: return "Abbrechen";
    case MsgResult::All: return "Alle";
  }
  return "";
}

}  // namespace

UserIO& UI() {
  UserIO* io = gIO.load();
  return io ? *io : DefaultIO();
}

UserIO* SetUI(UserIO* io) { return gIO.exchange(io); }

void RunGuarded(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    ShowError(e.what());
  } catch (...) {
    ShowError("Unbekannter Fehler");
  }
}

void ShowError(const std::string& text) {
  UI().Message(MsgType::Error, text, MsgButtons::Ok, MsgResult::Ok);
}
void ShowWarning(const std::string& text) {
  UI().Message(MsgType::Warning, text, MsgButtons::Ok, MsgResult::Ok);
}
void ShowInfo(const std::string& text) {
  UI().Message(MsgType::Information, text, MsgButtons::Ok, MsgResult::Ok);
}
MsgResult Ask(const std::string& text, MsgButtons buttons, MsgResult defaultAnswer) {
  return UI().Message(MsgType::Confirmation, text, buttons, defaultAnswer);
}

MsgResult StderrUserIO::Message(MsgType type, const std::string& text, MsgButtons buttons,
                                MsgResult defaultAnswer) {
  std::string t = text;
  // The texts' "\r" line breaks become "\n" for the terminal.
  for (auto& c : t)
    if (c == '\r') c = '\n';
  if (buttons == MsgButtons::Ok)
    std::fprintf(stderr, "%s: %s\n", TypeName(type), t.c_str());
  else
    std::fprintf(stderr, "%s: %s -> %s\n", TypeName(type), t.c_str(), AnswerName(defaultAnswer));
  // A question never waits: Ask with YesNo and default No prints "Frage: text -> Nein" and returns
  // No.
  return buttons == MsgButtons::Ok ? MsgResult::Ok : defaultAnswer;
}

MsgResult CapturingUserIO::Message(MsgType type, const std::string& text, MsgButtons buttons,
                                   MsgResult defaultAnswer) {
  messages.push_back({type, text, buttons});
  // Scripted answers are consumed only by questions; an Ok message takes none from the queue.
  if (buttons == MsgButtons::Ok) return MsgResult::Ok;
  if (!answers.empty()) {
    MsgResult r = answers.front();
    answers.erase(answers.begin());
    return r;
  }
  return defaultAnswer;
}

void CapturingUserIO::BeginBusy() {
  ++busyDepth;
  // maxBusyDepth keeps the deepest nesting seen: two nested BusyCursor guards leave it at 2 after
  // busyDepth is back to 0.
  if (busyDepth > maxBusyDepth) maxBusyDepth = busyDepth;
}
void CapturingUserIO::EndBusy() { --busyDepth; }

void BeginBusyCursor() { UI().BeginBusy(); }
void EndBusyCursor() { UI().EndBusy(); }
void ProcessPendingEvents() { UI().ProcessEvents(); }

}  // namespace kesp
