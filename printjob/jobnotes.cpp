/*
 * Keeps two per-thread chains of scopes, one collecting notes and one answering the existing-file
 * question, each linked from its innermost object through fOuter. Constructors push onto a chain
 * and destructors pop or unlink, so nesting works per thread without locks. Only the process-wide
 * default note handler needs the mutex.
 */
#include "printjob/jobnotes.h"

#include <cstdio>
#include <mutex>

namespace kesp {

namespace {

thread_local TJobNotes* tInnermost = nullptr;
thread_local TSaveChoice* tChoice = nullptr;

std::mutex gDefaultMutex;
TJobNoteHandler gDefault;

}  // namespace

TJobNotes::TJobNotes(TJobNoteHandler onNote) : fOnNote(std::move(onNote)), fOuter(tInnermost) { tInnermost = this; }

TJobNotes::~TJobNotes() {
  // usually the innermost; one that ends out of order is taken out of the chain
  if (tInnermost == this) {
    tInnermost = fOuter;
    return;
  }
  // An object destroyed while inner ones still live is spliced out by finding the object whose
  // fOuter points at it.
  for (TJobNotes* n = tInnermost; n; n = n->fOuter)
    if (n->fOuter == this) {
      n->fOuter = fOuter;
      return;
    }
}

bool TJobNotes::HasErrors() const {
  for (const auto& n : fNotes)
    if (n.kind == TJobNoteKind::Error) return true;
  return false;
}

std::vector<std::string> TJobNotes::Texts() const {
  std::vector<std::string> texts;
  for (const auto& n : fNotes) texts.push_back(n.text);
  return texts;
}

void AddJobNote(TJobNoteKind kind, std::string text) {
  if (TJobNotes* notes = tInnermost) {
    notes->fNotes.push_back({kind, std::move(text)});
    if (notes->fOnNote) notes->fOnNote(notes->fNotes.back());
    return;
  }
  TJobNoteHandler handler;
  {
    std::lock_guard<std::mutex> lock(gDefaultMutex);
    // The handler is copied under the lock and called after the lock is released, so a handler may
    // itself call SetDefaultJobNoteHandler.
    handler = gDefault;
  }
  const TJobNote note{kind, std::move(text)};
  if (handler) {
    handler(note);
    return;
  }
  std::string line = note.text;
  // Carriage returns, which break lines in a note, become newlines for the stderr output.
  for (char& c : line)
    if (c == '\r') c = '\n';
  std::fprintf(stderr, "%s: %s\n", kind == TJobNoteKind::Error ? "Fehler" : "Warnung", line.c_str());
}

TJobNoteHandler SetDefaultJobNoteHandler(TJobNoteHandler handler) {
  std::lock_guard<std::mutex> lock(gDefaultMutex);
  std::swap(gDefault, handler);
  return handler;
}

TSaveChoice::TSaveChoice(TExistingFileChooser chooser) : fChooser(std::move(chooser)), fOuter(tChoice) {
  tChoice = this;
}

TSaveChoice::~TSaveChoice() {
  if (tChoice == this) {
    tChoice = fOuter;
    return;
  }
  for (TSaveChoice* c = tChoice; c; c = c->fOuter)
    if (c->fOuter == this) {
      c->fOuter = fOuter;
      return;
    }
}

TExistingFile ChooseForExistingFile(const std::string& fileName) {
  for (TSaveChoice* c = tChoice; c; c = c->fOuter)
    if (c->fChooser) return c->fChooser(fileName);
  return TExistingFile::Append;
}

}  // namespace kesp
