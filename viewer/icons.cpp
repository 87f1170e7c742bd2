/*
 * Builds the viewer's icons from inline SVG. Body supplies the shapes for an image-list index,
 * ViewerIconSvg wraps them in kHead (viewBox and default stroke), and ViewerIcon turns the text
 * into a QIcon backed by TSvgIconEngine and caches it per index. The engine renders the SVG at
 * whatever size Qt asks for. For the disabled mode it draws a washed-out grey copy instead.
 */
#include "viewer/icons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <map>

namespace kesp {

namespace {

// Stroke colour, accent and fill of the pictures.
const char* const kHead =
    "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24' fill='none' stroke='#36454f' "
    "stroke-width='1.6' stroke-linecap='round' stroke-linejoin='round'>";

// Returns the inner SVG elements for one index, or nullptr for every index without a case (12, 17
// to 19, below 0, above 22). Elements inherit the stroke from kHead unless they set their own, and
// coordinates lie in the 24 by 24 viewBox.
const char* Body(int index) {
  switch (index) {
    case 0:  // print
      return "<path d='M7 9V3.5h10V9'/><rect x='3' y='9' width='18' height='8' rx='2' fill='#e3eaf0'/>"
             "<rect x='7' y='14' width='10' height='7' fill='#fff'/><circle cx='17.5' cy='12' r='0.8' fill='#2e7d32' stroke='none'/>";
    case 1:  // save
      return "<path d='M4 4h13l3 3v13H4z' fill='#e3eaf0'/><rect x='7' y='4' width='9' height='5' fill='#fff'/>"
             "<rect x='7' y='13' width='10' height='7' fill='#1565c0' stroke='#1565c0'/>";
    case 2:  // open
      return "<path d='M3 6h6l2 2h9v11H3z' fill='#ffe08a' stroke='#a67c00'/><path d='M3 19l3-8h17l-3 8z' fill='#ffca28' stroke='#a67c00'/>";
    case 3:  // first page
      return "<path d='M6 5v14'/><path d='M18 5l-8 7 8 7z' fill='#1565c0' stroke='#1565c0'/>";
    case 4:  // previous document
      return "<path d='M12 5l-8 7 8 7z' fill='#1565c0' stroke='#1565c0'/><path d='M20 5l-8 7 8 7z' fill='#1565c0' stroke='#1565c0'/>";
    case 5:  // previous page
      return "<path d='M15 5l-8 7 8 7z' fill='#1565c0' stroke='#1565c0'/>";
    case 6:  // next page
      return "<path d='M9 5l8 7-8 7z' fill='#1565c0' stroke='#1565c0'/>";
    case 7:  // next document
      return "<path d='M4 5l8 7-8 7z' fill='#1565c0' stroke='#1565c0'/><path d='M12 5l8 7-8 7z' fill='#1565c0' stroke='#1565c0'/>";
    case 8:  // last page
      return "<path d='M18 5v14'/><path d='M6 5l8 7-8 7z' fill='#1565c0' stroke='#1565c0'/>";
    case 9:  // zoom to page width
      return "<circle cx='10' cy='10' r='6' fill='#e3f2fd'/><path d='M14.5 14.5L20 20' stroke-width='2.4'/>"
             "<path d='M7 10h6M8.5 8.5L7 10l1.5 1.5M11.5 8.5L13 10l-1.5 1.5' stroke='#1565c0'/>";
    case 10:  // options
      return "<circle cx='12' cy='12' r='3' fill='#e3eaf0'/><path d='M12 2.5v3M12 18.5v3M2.5 12h3M18.5 12h3"
             "M5.3 5.3l2.1 2.1M16.6 16.6l2.1 2.1M5.3 18.7l2.1-2.1M16.6 7.4l2.1-2.1'/>"
             "<circle cx='12' cy='12' r='6.5'/>";
    case 11:  // thumbnails
      return "<rect x='3' y='3' width='7' height='8' fill='#fff'/><rect x='14' y='3' width='7' height='8' fill='#fff'/>"
             "<rect x='3' y='13' width='7' height='8' fill='#fff'/><rect x='14' y='13' width='7' height='8' fill='#e3f2fd' stroke='#1565c0'/>";
    case 13:  // copy
      return "<rect x='8' y='7' width='12' height='14' rx='1' fill='#fff'/><path d='M16 7V3H4v14h4'/>";
    case 14:  // cut
      return "<circle cx='6' cy='18' r='3'/><circle cx='18' cy='18' r='3'/><path d='M8 16L19 3M16 16L5 3'/>";
    case 15:  // paste
      return "<rect x='4' y='4' width='13' height='17' rx='1' fill='#e3c79b' stroke='#8d6e3f'/>"
             "<rect x='8' y='2.5' width='5' height='3' fill='#fff'/><rect x='10' y='9' width='10' height='12' fill='#fff'/>";
    case 16:  // edit
      return "<path d='M4 20l1-5L16 4l4 4L9 19z' fill='#ffe08a' stroke='#a67c00'/><path d='M14 6l4 4'/>";
    case 20:  // open on the workstation
      return "<rect x='2.5' y='4' width='19' height='12' rx='1' fill='#e3f2fd'/><path d='M8 20h8M12 16v4'/>"
             "<path d='M9 10h6M13 8l2 2-2 2' stroke='#1565c0'/>";
    case 21:  // save on the workstation
      return "<rect x='2.5' y='4' width='19' height='12' rx='1' fill='#e3f2fd'/><path d='M8 20h8M12 16v4'/>"
             "<path d='M12 6v6M9.5 9.5L12 12l2.5-2.5' stroke='#1565c0'/>";
    case 22:  // full screen
      return "<path d='M3 9V3h6M15 3h6v6M21 15v6h-6M9 21H3v-6'/><rect x='7' y='7' width='10' height='10' fill='#e3f2fd' stroke='#1565c0'/>";
    default:
      return nullptr;
  }
}

// Renders the picture at any size, so icons stay sharp on every screen.
class TSvgIconEngine : public QIconEngine {
 public:
  // Holds the complete SVG document. Each paint parses it again with a fresh QSvgRenderer, so no
  // renderer state is kept between calls.
  explicit TSvgIconEngine(QByteArray svg) : fSvg(std::move(svg)) {}
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    QSvgRenderer renderer(fSvg);
    // Disabled icons are first rendered into an offscreen pixmap of the target size, so their
    // pixels can be rewritten before drawing.
    if (mode == QIcon::Disabled) {
      QPixmap pm(rect.size());
      // Starting transparent keeps the areas the picture leaves empty transparent in the result.
      pm.fill(Qt::transparent);
      {
        // The inner painter must end before toImage reads the pixmap, hence the scope.
        QPainter pp(&pm);
        renderer.render(&pp);
      }
      QImage img = pm.toImage().convertToFormat(QImage::Format_ARGB32);
      for (int y = 0; y < img.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
          const int g = qGray(line[x]);
          // Maps grey 0..255 into 160..223, so the picture loses contrast. Black gives 160, and
          // white gives 160 + 63 = 223.
          const int v = 160 + g / 4;
          // Alpha drops to two thirds, e.g. 255 becomes 170, while transparent pixels stay
          // transparent.
          line[x] = qRgba(v, v, v, qAlpha(line[x]) * 2 / 3);
        }
      }
      painter->drawImage(rect, img);
      return;
    }
    // All modes other than disabled draw the picture unchanged, scaled to the rect.
    renderer.render(painter, rect);
  }
  // Paints through paint onto a transparent pixmap, so pixmaps match direct painting, including
  // the greyed disabled look.
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    paint(&p, QRect(QPoint(0, 0), size), mode, state);
    return pm;
  }
  QIconEngine* clone() const override { return new TSvgIconEngine(fSvg); }

 private:
  QByteArray fSvg;
};

}  // namespace

// Indexes Body does not know give an empty array, which ViewerIcon turns into a null icon.
QByteArray ViewerIconSvg(int index) {
  const char* body = Body(index);
  if (!body) return QByteArray();
  return QByteArray(kHead) + body + "</svg>";
}

QIcon ViewerIcon(int index) {
  // Filled on the first request per index and never cleared. Null icons are cached too, so each
  // index is built at most once.
  static std::map<int, QIcon> cache;
  auto it = cache.find(index);
  if (it != cache.end()) return it->second;
  const QByteArray svg = ViewerIconSvg(index);
  QIcon icon = svg.isEmpty() ? QIcon() : QIcon(new TSvgIconEngine(svg));
  cache.emplace(index, icon);
  return icon;
}

}  // namespace kesp
