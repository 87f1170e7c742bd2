/*
 * Implements the start-up object. The constructor checks that the needed application object
 * exists, links itself as the innermost entry in a chain of live objects, and runs the chosen
 * steps in fixed order through Run. Run records each step's name and remove function, and skips a
 * step when a live object already installed it. RemoveAll undoes the recorded steps in reverse
 * order. The destructor unlinks the object from the chain, whether or not it is innermost.
 */
#include "apps/common/kespstartup.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdio>

#include "common/errors.h"
#include "common/shutdown.h"
#include "common/userio.h"
#include "printjob/jobnotes.h"
#include "render/page/renderhooks.h"

namespace kesp {

namespace {

// Head of the chain of live start-up objects, innermost first; each links to the next through
// fOuter.
TKespStartup* gCurrent = nullptr;

bool GuiApplication() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

// The message interface, and with it the job model's notes outside any
// collecting scope shown through it at the moment they arise.
TStartupStep WithJobNotes(TStartupStep messages) {
  auto previous = std::make_shared<TJobNoteHandler>();
  return {[messages, previous] {
            // The message interface goes in before the note handler, so notes are shown through it
            // from the start.
            messages.install();
            *previous = SetDefaultJobNoteHandler([](const TJobNote& n) {
              if (n.kind == TJobNoteKind::Error)
                ShowError(n.text);
              else
                ShowWarning(n.text);
            });
          },
          [messages, previous] {
            // Reverse of install: the previous note handler is restored before the message
            // interface is removed.
            SetDefaultJobNoteHandler(*previous);
            if (messages.remove) messages.remove();
          }};
}

}  // namespace

TKespStartup* TKespStartup::Current() { return gCurrent; }

bool TKespStartup::IsInstalled(const std::string& part) {
  // Walks every live object, this one included once linked, so a name is installed at most once
  // across all of them.
  for (const TKespStartup* s = gCurrent; s; s = s->fOuter)
    for (const std::string& p : s->fInstalled)
      if (p == part) return true;
  return false;
}

TKespStartup::TKespStartup(TKespStartupOptions o) {
  if (!QCoreApplication::instance())
    throw EKespError("Der Programmstart braucht das Anwendungsobjekt (QCoreApplication), es fehlt.");
  if ((o.renderHooks || o.messages == TStartupMessages::Dialog || o.printDialog || o.workstationBridge) &&
      !GuiApplication())
    throw EKespError("Der Programmstart braucht eine grafische Anwendung (QGuiApplication), es fehlt.");
  if (o.messages == TStartupMessages::Dialog && !o.dialogMessages)
    throw EKespError("Für Meldungsfenster fehlt die Fensteroberfläche (GuiProgram).");
  // Linked before any step runs, so a failure can still unlink in the catch block below.
  fOuter = gCurrent;
  gCurrent = this;
  try {
    if (o.shutdownWatch) {
      // signal handlers stay for the life of the process
      Run("shutdown", {[this] { fWatch = &TShutdownWatch::Install(); }, [this] { fWatch = nullptr; }});
      // Also set when an outer object installed the watch and Run skipped it here.
      fWatch = TShutdownWatch::Instance();
    }
    if (o.renderHooks) {
      // installed once per process; they only add drawing to the job model
      Run("render", {[] { InstallRenderHooks(); }, {}});
    }
    switch (o.messages) {
      case TStartupMessages::Keep: break;
      case TStartupMessages::Terminal: {
        auto previous = std::make_shared<UserIO*>(nullptr);
        Run("messages", WithJobNotes({[this, previous] {
                                       fTerminal = std::make_unique<StderrUserIO>();
                                       *previous = SetUI(fTerminal.get());
                                     },
                                     [this, previous] {
                                       SetUI(*previous);
                                       fTerminal.reset();
                                     }}));
        break;
      }
      case TStartupMessages::Dialog: Run("messages", WithJobNotes(o.dialogMessages)); break;
    }
    if (o.printDialog) Run("printdialog", o.printDialog);
    if (o.workstationBridge) Run("bridge", o.workstationBridge);
  } catch (...) {
    // Undoes only this object's recorded steps (a step whose install threw was never recorded),
    // unlinks it and rethrows.
    RemoveAll();
    gCurrent = fOuter;
    throw;
  }
}

TKespStartup::~TKespStartup() {
  RemoveAll();
  if (gCurrent == this) {
    gCurrent = fOuter;
    return;
  }
  // When this object is not innermost, the object pointing at it is relinked to this object's
  // outer one.
  for (TKespStartup* s = gCurrent; s; s = s->fOuter)
    if (s->fOuter == this) {
      s->fOuter = fOuter;
      return;
    }
}

void TKespStartup::Run(const char* name, const TStartupStep& step) {
  // A step without install counts as not chosen.
  if (!step.install) return;
  if (IsInstalled(name)) return;  // an outer start-up object keeps it
  step.install();
  // fInstalled and fRemove grow together, so RemoveAll can pop both in step.
  fInstalled.emplace_back(name);
  fRemove.push_back(step.remove);
}

void TKespStartup::RemoveAll() noexcept {
  while (!fRemove.empty()) {
    std::function<void()> remove = std::move(fRemove.back());
    fRemove.pop_back();
    fInstalled.pop_back();
    if (!remove) continue;
    try {
      // Exceptions are printed and swallowed so that the remaining removes still run and the
      // destructor never throws.
      remove();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
    } catch (...) {
    }
  }
}

}  // namespace kesp
