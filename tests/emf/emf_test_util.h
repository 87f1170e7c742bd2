#pragma once
// Helpers of the metafile tests: loading fixtures, rendering, comparing.
#include <QByteArray>
#include <QImage>
#include <QString>
#include <functional>

#include "render/emf/emf_writer.h"

namespace kesp::emftest {

QByteArray LoadFixture(const QString& name);
// Plays a metafile onto a white image of the given size (whole image = frame).
QImage Render(const QByteArray& emf, const QSize& size);
// Mean absolute channel difference (0..255) and the fraction of pixels whose
// largest channel difference exceeds 64.
struct Difference {
  double mean = 0;
  double differing = 0;
};
Difference Compare(const QImage& a, const QImage& b);
// Whether the colour at a point is within tol of the expected one (per channel).
bool Near(QColor actual, QColor expected, int tol = 40);
QColor At(const QImage& img, double fx, double fy);  // pixel at fractions of the size
// Saves an image when KESP_EMF_DUMP names a folder (for looking at results).
void Dump(const QImage& img, const QString& name);

// A metafile of handmade records on a device of 100 x 100 pixels
// (frame 0..100 mm at 1 pixel per mm).
QByteArray MakeEmf(const std::function<void(emf::EmfWriter&)>& records, uint16_t handles = 8);

}  // namespace kesp::emftest
