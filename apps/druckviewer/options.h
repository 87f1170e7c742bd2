#pragma once
// The command line of druckviewer, read without side effects.
//
//   druckviewer [--zoom Z] [--page N] [--size BxH] [--screenshot BILD.png] [DATEI]
//
// Named start parameters ("/TSSOCKET:...") are no files; of several files
// the first is opened.
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace kesp {

struct TViewerOptions {
  QString file;        // empty: none
  QString screenshot;  // empty: none
  std::optional<QSize> size;
  std::optional<int> page;  // 1-based
  std::optional<int> zoom;  // percent, or -1 .. -5 for the fit modes
};

// Window sides --size accepts (pixels).
inline constexpr int kMaxViewerWindowSide = 8192;
// Largest zoom in percent (the viewer shows at most its own maximum).
inline constexpr int kMaxViewerZoomOption = 10000;

// args: the arguments after the program name. The German error text when
// the call is wrong.
std::variant<TViewerOptions, QString> ParseViewerOptions(const QStringList& args);

}  // namespace kesp
