#pragma once
// The one way model code talks to the operator: messages, questions, progress
// and the busy cursor. The GUI installs an implementation that shows dialogs,
// command-line tools one that writes to stderr and takes the default answer,
// tests one that records what was asked.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kesp {

enum class MsgType { Error, Warning, Information, Confirmation };
enum class MsgButtons { Ok, YesNo, YesNoCancel, YesAllCancel, YesCancel };
enum class MsgResult { Ok, Yes, No, Cancel, All };

class UserIO {
 public:
  virtual ~UserIO() = default;
  // text is UTF-8; "\r" is a line break as in the message texts.
  virtual MsgResult Message(MsgType type, const std::string& text, MsgButtons buttons,
                            MsgResult defaultAnswer) = 0;
  // Hourglass cursor on/off (nested).
  virtual void BeginBusy() {}
  virtual void EndBusy() {}
  // Lets pending window messages through during long loops.
  virtual void ProcessEvents() {}
  // Progress of a long operation, 0..1; 0 ends it.
  virtual void Progress(double /*fraction*/) {}
};

// The process-wide interface; never null (a stderr implementation by default).
UserIO& UI();
// Installs io (not owned) and returns the previous one; nullptr restores the default.
UserIO* SetUI(UserIO* io);

// Shorthands.
void ShowError(const std::string& text);
void ShowWarning(const std::string& text);
void ShowInfo(const std::string& text);
MsgResult Ask(const std::string& text, MsgButtons buttons, MsgResult defaultAnswer);

// Runs a command handler (button, menu, key): an exception leaving it is
// shown in the error box and goes no further, so the window and its job stay.
void RunGuarded(const std::function<void()>& fn);

// Writes messages to stderr and answers with the default.
class StderrUserIO : public UserIO {
 public:
  MsgResult Message(MsgType type, const std::string& text, MsgButtons buttons,
                    MsgResult defaultAnswer) override;
};

// Records every message; answers from a queue of scripted answers, then the default.
class CapturingUserIO : public UserIO {
 public:
  struct Entry {
    MsgType type;
    std::string text;
    MsgButtons buttons;
  };
  std::vector<Entry> messages;
  std::vector<MsgResult> answers;  // consumed front to back
  int busyDepth = 0;
  int maxBusyDepth = 0;

  MsgResult Message(MsgType type, const std::string& text, MsgButtons buttons,
                    MsgResult defaultAnswer) override;
  void BeginBusy() override;
  void EndBusy() override;
  void Clear() { messages.clear(); answers.clear(); }
};

// Installs an interface for the lifetime of the guard.
class ScopedUI {
 public:
  explicit ScopedUI(UserIO* io) : prev_(SetUI(io)) {}
  ~ScopedUI() { SetUI(prev_); }
  ScopedUI(const ScopedUI&) = delete;
  ScopedUI& operator=(const ScopedUI&) = delete;

 private:
  UserIO* prev_;
};

// Busy cursor for a scope.
class BusyCursor {
 public:
  BusyCursor() { UI().BeginBusy(); }
  ~BusyCursor() { UI().EndBusy(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace kesp
