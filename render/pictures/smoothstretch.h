#pragma once
// The smooth stretch of pictures: resampling with the Mitchell-Netravali
// filter (B = C = 1/3, radius 2).
#include <QImage>
#include <QSize>

namespace kesp {

// k(x) = (7|x|^3 - 12|x|^2 + 16/3) / 6            for |x| < 1
//        (-7/3|x|^3 + 12|x|^2 - 20|x| + 32/3) / 6  for 1 <= |x| < 2, else 0.
double MitchellKernel(double x);

// source resampled to size, as a 24-bit picture (Format_RGB32; transparent
// parts over white). Pixel centres map onto pixel centres; when shrinking, the
// filter widens by the reduction so every source pixel counts; edge pixels
// repeat; the weights of each output pixel add up to 1.
// A source side below 1 throws EInvalidGraphic("Source bitmap too small");
// an empty size gives a null image.
QImage SmoothStretch(const QImage& source, QSize size);

}  // namespace kesp
