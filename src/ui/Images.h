// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The program's own pictures, compiled into it (drawn by scripts/draw-images.py).

#include <QIcon>
#include <QImage>
#include <QPixmap>

// The program's icon: ApplicationId from the desktop's icon theme or, where the theme has
// none, the padlock at 16, 32, 48 and 64 pixels, with alpha.
QIcon ProgramIcon();

// The pictures below are 16 x 16 and come also at 24 and 32 pixels, each drawn for its size: a
// screen scaled by 1.5 or 2 gets its own pixels (ask the icon for the device pixel ratio).

// The house that every site button shows, on a transparent background.
QIcon HouseImage();

// The minus of the delete buttons, its magenta background drawn transparent.
QIcon DeleteGlyph();

// The picture of the fingerprint's symbol (0 to 15) on a transparent background, its outermost
// ring of pixels (two at 32) left free; null for any other number.
QIcon FingerprintSymbolImage(int symbol);

// The image with every pixel of its bottom-left pixel's colour made transparent; the usual way of
// storing a glyph without an alpha channel.
QImage WithKeyColourTransparent(const QImage &image);
