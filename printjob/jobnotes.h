#pragma once
// What the job model has to tell the operator, as an outcome: reading a
// print file collects its notes (version warning, forms missing from a body,
// too many components on a page, fonts not installed, ...), and the user
// interface shows them. The model itself never shows or asks anything.
//
//   TJobNotes notes([](const TJobNote& n) { Show(n); });  // shown as they come
//   job.LoadFromStream(std::move(stream), true);
//   if (notes.HasErrors()) ...
//
// Notes go to the innermost TJobNotes of the thread; without one, to the
// handler the program installed (SetDefaultJobNoteHandler), else to stderr.
//
// A file that exists when the job is saved under its name: the caller
// chooses appending or replacing (TSaveChoice); without a choice the job is
// appended, as the question's default answer.
#include <functional>
#include <string>
#include <vector>

namespace kesp {

enum class TJobNoteKind { Warning, Error };

struct TJobNote {
  TJobNoteKind kind;
  std::string text;  // UTF-8; "\r" breaks lines
};

using TJobNoteHandler = std::function<void(const TJobNote&)>;

class TJobNotes {
 public:
  // onNote, when given, sees every note at the moment it arises.
  explicit TJobNotes(TJobNoteHandler onNote = {});
  ~TJobNotes();
  TJobNotes(const TJobNotes&) = delete;
  TJobNotes& operator=(const TJobNotes&) = delete;

  const std::vector<TJobNote>& Notes() const { return fNotes; }
  bool Empty() const { return fNotes.empty(); }
  bool HasErrors() const;
  // The texts, in order (tests, logs).
  std::vector<std::string> Texts() const;

 private:
  friend void AddJobNote(TJobNoteKind kind, std::string text);
  TJobNoteHandler fOnNote;
  std::vector<TJobNote> fNotes;
  TJobNotes* fOuter;
};

// The model's side: hands a note to whoever collects them.
void AddJobNote(TJobNoteKind kind, std::string text);

// Where notes go outside any TJobNotes (the programs show them through their
// message interface); returns the previous handler.
TJobNoteHandler SetDefaultJobNoteHandler(TJobNoteHandler handler);

// ------------------------------------------------------------ saving

enum class TExistingFile { Append, Replace, Cancel };
// The answer for a target that exists (fileName as the job will write it).
using TExistingFileChooser = std::function<TExistingFile(const std::string& fileName)>;

// The caller's choice for the saves of this thread in its scope.
class TSaveChoice {
 public:
  explicit TSaveChoice(TExistingFileChooser chooser);
  ~TSaveChoice();
  TSaveChoice(const TSaveChoice&) = delete;
  TSaveChoice& operator=(const TSaveChoice&) = delete;

 private:
  TExistingFileChooser fChooser;
  TSaveChoice* fOuter;
  friend TExistingFile ChooseForExistingFile(const std::string& fileName);
};

// The model's side: the innermost choice, Append without one.
TExistingFile ChooseForExistingFile(const std::string& fileName);

}  // namespace kesp
