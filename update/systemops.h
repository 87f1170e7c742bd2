#pragma once
// System operations from the server's "$SYSTEM.FILES": deleting files and
// folders, running programs. Every path is confined to the program folder;
// a program outside it runs only after the operator confirmed the whole
// command line, and never through a shell.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace kesp {

class TUpdateEngine;

// One parsed line of "$SYSTEM.FILES".
struct TSystemLine {
  enum Kind { Delete, Run } kind;
  QString text;        // DEL: the path; RUN: the command line
  qint64 timeOut = 0;  // RUN: milliseconds, 0 = no limit, < 0 = only start
};

// Text lines (a byte-order mark selects UTF-8 or UTF-16, else code page
// 1252); "#" starts a comment; blank lines and other lines are ignored. The
// keywords "DEL " and "RUN " are matched without regard to case; the rest
// keeps its case (file names on this system tell case apart).
std::vector<TSystemLine> ParseSystemLines(const QByteArray& data);

class TUpdateNativeObject {
 public:
  TUpdateNativeObject(QString fileOrCommand, TUpdateEngine* owner)
      : fText(std::move(fileOrCommand)), fOwner(owner) {}
  virtual ~TUpdateNativeObject() = default;
  // The action itself; returns success and sets ErrorText on failure.
  virtual bool Execute();
  virtual QString ActionText() const { return QStringLiteral("NATIVE"); }

  // Runs the action with the row feedback (row index in the engine).
  bool DoAction(int row);

  const QString& Text() const { return fText; }
  QString ReadyText = QStringLiteral("Erfolgreich");
  QString ErrorText = QStringLiteral("Fehler");

 protected:
  QString fText;
  TUpdateEngine* fOwner;
};

class TUpdateDeleteObject : public TUpdateNativeObject {
 public:
  TUpdateDeleteObject(QString relativePath, TUpdateEngine* owner);
  bool Execute() override;
  QString ActionText() const override;
  bool IsFile() const;
  bool IsFolder() const;

 private:
  QString Absolute() const;  // throws EPathRefused
};

class TUpdateRunObject : public TUpdateNativeObject {
 public:
  TUpdateRunObject(QString command, qint64 timeOut, TUpdateEngine* owner);
  bool Execute() override;
  QString ActionText() const override;
  qint64 TimeOut() const { return fTimeOut; }
  // The program's file name (the row caption).
  QString ProgramName() const;

 private:
  qint64 fTimeOut;
};

}  // namespace kesp
