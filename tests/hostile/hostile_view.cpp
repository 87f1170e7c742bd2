// Opens a print file in the viewer control (offscreen) and waits until the
// pages in sight are drawn: hostile_view FILE. Messages go to stderr; at the
// end it prints the pages loaded and the longest time the user-interface
// thread waited for the render worker ("Wartezeit: N ms").
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "apps/common/kespstartup.h"
#include "common/userio.h"
#include "viewer/druckcontrol.h"
#include "viewer/document/rendergate.h"

namespace {

class StderrIO : public kesp::UserIO {
 public:
  kesp::MsgResult Message(kesp::MsgType, const std::string& text, kesp::MsgButtons,
                          kesp::MsgResult defaultAnswer) override {
    std::fprintf(stderr, "Meldung: %s\n", text.c_str());
    return defaultAnswer;
  }
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "Aufruf: hostile_view DATEI\n");
    return 2;
  }
  kesp::TKespStartupOptions parts;
  parts.renderHooks = true;
  const kesp::TKespStartup startup(std::move(parts));
  StderrIO io;  // every message on stderr, each in a line of its own
  kesp::ScopedUI ui(&io);
  auto viewer = std::make_unique<kesp::TDruckControl>();
  viewer->resize(900, 700);
  viewer->show();
  viewer->LoadFromFile(QString::fromLocal8Bit(argv[1]));
  kesp::TModelGate::Instance().ResetLongestWait();
  QElapsedTimer t;
  t.start();
  bool done = false;
  while (t.elapsed() < 40000) {
    if (viewer->DruckJob().Count() == 0 ||
        (viewer->MissingVisiblePages() == 0 && viewer->PendingRenders() == 0)) {
      done = true;
      break;
    }
    QEventLoop loop;
    QTimer::singleShot(500, &loop, &QEventLoop::quit);
    loop.exec();
  }
  std::printf("Seiten: %d\n", viewer->DruckJob().Count());
  std::printf("Gezeichnet: %s\n", done ? "ja" : "nein");
  std::printf("Wartezeit: %lld ms\n",
              static_cast<long long>(kesp::TModelGate::Instance().LongestWaitNs() / 1000000));
  viewer.reset();
  return 0;
}
