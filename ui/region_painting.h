// Drawing shared by the region selection window and the region frame: the dotted triple
// outline, the size label and the magnifier, all onto a picture whose top-left pixel is at
// `origin` on the screen. Colours: grey dots (A0A0A0) on dark grey (646464), light text.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>

#include "ui/region_geometry.h"

namespace orvane {

inline const QColor kRegionBackColor(0x64, 0x64, 0x64);
inline const QColor kRegionPenColor(0xA0, 0xA0, 0xA0);
inline const QColor kRegionTextColor(0xF0, 0xF0, 0xF0);

// The labels' font for windows drawn in device pixels at `scale` (Qt's device-pixel ratio).
QFont RegionLabelFont(double scale = 1);
// The label text's size as the label rules measure it.
QSize RegionTextSize(const QString& text, double scale = 1);

// Three dotted loops: on the box's border, one pixel inside and one outside.
void DrawTripleOutline(QImage& target, const QPoint& origin, const Box& box);
// A single dotted loop on the box's border, its gaps painted dark grey.
void DrawDottedLoop(QImage& target, const QPoint& origin, const Box& box);
// The label: dark box, the text centred in it less `rightReserve` pixels, the outline.
void DrawRegionLabel(QImage& target, const QPoint& origin, const Box& box, const QString& text,
                     int rightReserve, double scale = 1);
// The magnifier in `box`: 25 × 25 pixels of `screen` around `point` zoomed seven times (a
// hatch where they fall off the screen) with a red cross-hair through the point's cell, and
// the point's coordinates below; `times` as large (the box from SelMagnifierBox or
// FrameMagnifierBox with the same zoom).
void DrawMagnifier(QImage& target, const QPoint& origin, const Box& box, const QImage& screen,
                   const QPoint& point, int times = 1);

// A darker copy of a screen picture: each colour loses 96 (down to 0).
QImage DimmedPicture(const QImage& screen);

}  // namespace orvane
