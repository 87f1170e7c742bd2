#pragma once
// What a program installs at start, in the one order that works, and takes
// away again in reverse order when it ends:
//
//   1. the shutdown watch (signals are caught from the first moment on),
//   2. the render hooks (they load the fonts: a QGuiApplication must exist),
//   3. the message interface (message boxes, or stderr with default answers)
//      and the job model's notes shown through it,
//   4. the print dialog as the viewers' print runner,
//   5. the workstation bridge (it may already report through the message
//      interface, and must be there before the first viewer is made, which
//      offers its commands only with a bridge).
//
//   QApplication app(argc, argv);
//   TKespStartup startup(GuiProgram({.printDialog = true, .workstationBridge = true}));
//
// One object per main(), made after the application object and kept until
// main() ends. The parts that need widgets come from kespstartup_gui.h, so
// that a program without windows links none of them. An object made while
// another lives (a test inside a test program's start-up) installs only the
// parts the outer ones did not, and takes only those away again.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kesp {

class TShutdownWatch;
class UserIO;

// One part that a program installs, with what takes it away again.
struct TStartupStep {
  std::function<void()> install;
  std::function<void()> remove;
  explicit operator bool() const { return static_cast<bool>(install); }
};

enum class TStartupMessages {
  Keep,      // the message interface stays as it is
  Terminal,  // messages on stderr, questions take their default answer
  Dialog,    // message boxes (needs the step of GuiProgram)
};

struct TKespStartupOptions {
  bool shutdownWatch = false;
  bool renderHooks = false;
  TStartupMessages messages = TStartupMessages::Keep;
  // Filled in by GuiProgram (kespstartup_gui.h).
  TStartupStep dialogMessages;
  TStartupStep printDialog;
  TStartupStep workstationBridge;
};

class TKespStartup {
 public:
  // Installs the chosen parts in the order above. Raises EKespError (and
  // leaves nothing installed) when the application object a part needs is
  // missing or when a part fails.
  explicit TKespStartup(TKespStartupOptions options);
  // Removes what it installed, in reverse order (objects end in the reverse
  // order of their making).
  ~TKespStartup();
  TKespStartup(const TKespStartup&) = delete;
  TKespStartup& operator=(const TKespStartup&) = delete;

  // The shutdown watch when it was chosen, nullptr otherwise.
  TShutdownWatch* ShutdownWatch() const { return fWatch; }
  // What was installed, in order ("shutdown", "render", "messages",
  // "printdialog", "bridge").
  const std::vector<std::string>& Installed() const { return fInstalled; }
  // The innermost start-up object alive now, or nullptr.
  static TKespStartup* Current();
  // Some start-up object alive now installed the part.
  static bool IsInstalled(const std::string& part);

 private:
  void Run(const char* name, const TStartupStep& step);
  void RemoveAll() noexcept;

  std::vector<std::string> fInstalled;
  std::vector<std::function<void()>> fRemove;
  std::unique_ptr<UserIO> fTerminal;
  TShutdownWatch* fWatch = nullptr;
  TKespStartup* fOuter = nullptr;
};

}  // namespace kesp
