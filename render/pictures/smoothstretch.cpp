/*
 * Resamples a picture to a new size in two passes. Contributions builds, once per axis, each
 * output index's clamped source range and normalised Mitchell weights. SmoothStretch flattens
 * transparency onto white, filters every source row horizontally into a float buffer of sh rows by
 * dw pixels, then filters that buffer vertically into the result. ToByte rounds and clamps each
 * channel, because the kernel's negative lobes can push sums outside 0..255.
 */
#include "render/pictures/smoothstretch.h"

#include <QPainter>
#include <cmath>
#include <vector>

#include "common/errors.h"

namespace kesp {

namespace {

// The weights of one output pixel. weights[k] applies to source index first + k, and they add up
// to 1 unless every kernel value was 0.
struct Contribution {
  int first = 0;               // first source index
  std::vector<float> weights;  // for first, first + 1, ...
};

// For every destination index, the source indexes and weights along one axis.
std::vector<Contribution> Contributions(int srcLen, int dstLen) {
  std::vector<Contribution> out(static_cast<size_t>(dstLen));
  const double scale = double(dstLen) / srcLen;
  // Shrinking widens the kernel by 1/scale, so each source pixel falls under some output pixel.
  // Halving (scale 0.5) gives a radius of 4 source pixels; enlarging keeps radius 2.
  const double stretch = scale < 1.0 ? scale : 1.0;  // filter widening when shrinking
  const double radius = 2.0 / stretch;
  for (int i = 0; i < dstLen; ++i) {
    // Maps output pixel centres onto source pixel centres: with srcLen 4 and dstLen 2, output 0
    // sits at source 0.5, between pixels 0 and 1.
    const double center = (i + 0.5) / scale - 0.5;
    const int lo = int(std::floor(center - radius));
    const int hi = int(std::ceil(center + radius));
    const int first = std::clamp(lo, 0, srcLen - 1);
    const int last = std::clamp(hi, 0, srcLen - 1);
    Contribution& c = out[size_t(i)];
    c.first = first;
    c.weights.assign(size_t(last - first + 1), 0.0f);
    double sum = 0;
    std::vector<double> w(size_t(last - first + 1), 0.0);
    for (int j = lo; j <= hi; ++j) {
      const double k = MitchellKernel((center - j) * stretch);
      if (k == 0.0) continue;
      // Taps outside the source are clamped to the edge index, so an edge pixel also collects the
      // weight of the taps beyond it.
      w[size_t(std::clamp(j, 0, srcLen - 1) - first)] += k;
      sum += k;
    }
    for (size_t k = 0; k < w.size(); ++k) c.weights[k] = float(sum != 0 ? w[k] / sum : 0.0);
  }
  return out;
}

inline int ToByte(float v) {
  const int i = int(std::lround(v));
  return i < 0 ? 0 : i > 255 ? 255 : i;
}

}  // namespace

double MitchellKernel(double x) {
  x = std::abs(x);
  if (x < 1.0) return (7.0 * x * x * x - 12.0 * x * x + 16.0 / 3.0) / 6.0;
  if (x < 2.0) return (-7.0 / 3.0 * x * x * x + 12.0 * x * x - 20.0 * x + 32.0 / 3.0) / 6.0;
  return 0.0;
}

QImage SmoothStretch(const QImage& source, QSize size) {
  if (source.width() < 1 || source.height() < 1)
    throw EInvalidGraphic("Source bitmap too small");
  if (size.width() < 1 || size.height() < 1) return QImage();

  QImage src;
  if (source.hasAlphaChannel()) {
    src = QImage(source.size(), QImage::Format_RGB32);
    src.fill(Qt::white);
    QPainter p(&src);
    p.drawImage(0, 0, source);
  } else {
    src = source.convertToFormat(QImage::Format_RGB32);
  }
  const int sw = src.width(), sh = src.height(), dw = size.width(), dh = size.height();
  const std::vector<Contribution> cx = Contributions(sw, dw);
  const std::vector<Contribution> cy = Contributions(sh, dh);

  // Horizontal pass: sh rows of dw pixels, three floats each.
  std::vector<float> tmp(size_t(sh) * size_t(dw) * 3);
  for (int y = 0; y < sh; ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(src.constScanLine(y));
    float* out = tmp.data() + size_t(y) * dw * 3;
    for (int x = 0; x < dw; ++x) {
      const Contribution& c = cx[size_t(x)];
      float r = 0, g = 0, b = 0;
      const QRgb* p = in + c.first;
      for (size_t k = 0; k < c.weights.size(); ++k) {
        const float w = c.weights[k];
        r += w * float(qRed(p[k]));
        g += w * float(qGreen(p[k]));
        b += w * float(qBlue(p[k]));
      }
      out[3 * x] = r;
      out[3 * x + 1] = g;
      out[3 * x + 2] = b;
    }
  }

  // Vertical pass into the result.
  QImage result(dw, dh, QImage::Format_RGB32);
  // A result too large to allocate comes back null; this throws EInvalidGraphic before any scan
  // line is written.
  if (result.isNull()) throw EInvalidGraphic("Bild zu groß für die Glättung");
  std::vector<float> acc(size_t(dw) * 3);
  for (int y = 0; y < dh; ++y) {
    const Contribution& c = cy[size_t(y)];
    std::fill(acc.begin(), acc.end(), 0.0f);
    for (size_t k = 0; k < c.weights.size(); ++k) {
      const float w = c.weights[k];
      const float* row = tmp.data() + size_t(c.first + int(k)) * dw * 3;
      for (size_t i = 0; i < acc.size(); ++i) acc[i] += w * row[i];
    }
    auto* out = reinterpret_cast<QRgb*>(result.scanLine(y));
    for (int x = 0; x < dw; ++x)
      out[x] = qRgb(ToByte(acc[3 * x]), ToByte(acc[3 * x + 1]), ToByte(acc[3 * x + 2]));
  }
  return result;
}

}  // namespace kesp
