// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the desktop's copies of the main window's icon, from the same drawing code the window
// uses, so the launcher and the window show one picture:
//   render_icons <folder> <name>
// writes <folder>/<n>x<n>/apps/<name>.png for each size and <folder>/scalable/apps/<name>.svg.
// The SVG is the drawing recorded as vector paths; it is read back and compared with the 256
// pixel PNG, so a drawing the SVG cannot carry fails the build instead of shipping a wrong icon.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>
#include <QSvgRenderer>
#include <cmath>
#include <cstdio>

#include "artwork/window_icons.h"

namespace {

constexpr int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
// The SVG is drawn at the largest size, where the icon shows its full five-line staff.
constexpr int kSvgSize = 256;

bool WritePng(const QString& folder, const QString& name, int size) {
  const QString dir = QStringLiteral("%1/%2x%2/apps").arg(folder).arg(size);
  if (!QDir().mkpath(dir)) return false;
  QImage image = quellwyn::artwork::MainWindowIconImage(size);
  image.setDevicePixelRatio(1.0);
  return image.save(QStringLiteral("%1/%2.png").arg(dir, name), "PNG");
}

bool WriteSvg(const QString& path) {
  QSvgGenerator svg;
  svg.setFileName(path);
  svg.setSize(QSize(kSvgSize, kSvgSize));
  svg.setViewBox(QRect(0, 0, kSvgSize, kSvgSize));
  svg.setTitle(QStringLiteral("Quellwyn"));
  QPainter painter;
  if (!painter.begin(&svg)) return false;
  painter.setRenderHint(QPainter::Antialiasing);
  quellwyn::artwork::MainWindowIcon().paint(&painter, QRect(0, 0, kSvgSize, kSvgSize));
  if (!painter.end()) return false;
  // The generator gives the size in millimetres at its own resolution, which renderers read at
  // other resolutions; an icon's size is in pixels.
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  QString text = QString::fromUtf8(file.readAll());
  file.close();
  const QString pixels = QString::number(kSvgSize);
  const qsizetype before = text.size();
  text.replace(QRegularExpression(QStringLiteral("width=\"[0-9.]+mm\" height=\"[0-9.]+mm\"")),
               QStringLiteral("width=\"%1\" height=\"%1\"").arg(pixels));
  if (text.size() == before) return false;
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return file.write(text.toUtf8()) > 0;
}

// Mean difference per channel (0..255) between the SVG read back and the painted image.
double SvgDifference(const QString& path) {
  QSvgRenderer renderer(path);
  if (!renderer.isValid()) return 255.0;
  QImage back(kSvgSize, kSvgSize, QImage::Format_ARGB32_Premultiplied);
  back.fill(Qt::transparent);
  QPainter painter(&back);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter);
  painter.end();
  QImage painted = quellwyn::artwork::MainWindowIconImage(kSvgSize)
                       .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  double sum = 0;
  for (int y = 0; y < kSvgSize; ++y) {
    const auto* a = reinterpret_cast<const QRgb*>(back.constScanLine(y));
    const auto* b = reinterpret_cast<const QRgb*>(painted.constScanLine(y));
    for (int x = 0; x < kSvgSize; ++x)
      sum += std::abs(qRed(a[x]) - qRed(b[x])) + std::abs(qGreen(a[x]) - qGreen(b[x])) +
             std::abs(qBlue(a[x]) - qBlue(b[x])) + std::abs(qAlpha(a[x]) - qAlpha(b[x]));
  }
  return sum / (4.0 * kSvgSize * kSvgSize);
}

}  // namespace

int main(int argc, char** argv) {
  // Build machines have no display; the icon needs no window, only Qt's raster painter.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <folder> <name>\n", argv[0]);
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  const QString name = QString::fromLocal8Bit(argv[2]);
  for (int size : kSizes) {
    if (!WritePng(folder, name, size)) {
      std::fprintf(stderr, "render_icons: cannot write the %d pixel icon\n", size);
      return 1;
    }
  }
  const QString svgDir = folder + QStringLiteral("/scalable/apps");
  const QString svgPath = QStringLiteral("%1/%2.svg").arg(svgDir, name);
  if (!QDir().mkpath(svgDir) || !WriteSvg(svgPath)) {
    std::fprintf(stderr, "render_icons: cannot write %s\n", qPrintable(svgPath));
    return 1;
  }
  // Antialiasing differs a little between Qt's painter and its SVG renderer along edges; a lost
  // gradient, shape or colour moves the mean by far more.
  const double difference = SvgDifference(svgPath);
  if (difference > 3.0) {
    std::fprintf(stderr, "render_icons: the SVG differs from the painted icon by %.2f\n",
                 difference);
    return 1;
  }
  return 0;
}
