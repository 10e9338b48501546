// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/WindowPlace.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <algorithm>

TKvWindowPlace::TKvWindowPlace(QWidget &window)
    : FWindow(window), FKept(WindowPositionKept(QGuiApplication::platformName().toStdU16String())) {
}

void TKvWindowPlace::Restore(const std::u16string &configFile) {
  if (!FKept)
    return;
  FStored = LoadWindowPosition(configFile);
  FPlaced = Fitted({FStored.Left, FStored.Top});
  FWindow.move(*FPlaced);
}

QPoint TKvWindowPlace::Fitted(QPoint at) const {
  const QPoint stored(FStored.Left, FStored.Top);
  const QScreen *screen = QGuiApplication::screenAt(stored);
  if (!screen)
    screen = QGuiApplication::primaryScreen();
  if (!screen)
    return at;
  QSize frame = FWindow.frameGeometry().size();
  if (!FWindow.isVisible()) {
    // Before it is shown the window manager has not told the frame's size: reckon with a title
    // bar and borders of the style's own measure.
    const QStyle *style = FWindow.style();
    const int border = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, &FWindow);
    frame += QSize(2 * border,
                   style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &FWindow) + border);
  }
  const QRect area = screen->availableGeometry();
  const int x = std::max(area.left(), std::min(at.x(), area.right() + 1 - frame.width()));
  const int y = std::max(area.top(), std::min(at.y(), area.bottom() + 1 - frame.height()));
  return {x, y};
}

void TKvWindowPlace::Fit() {
  if (!FPlaced || FWindow.pos() != *FPlaced)
    return;
  const QPoint fitted = Fitted(*FPlaced);
  if (fitted == *FPlaced)
    return;
  FPlaced = fitted;
  FWindow.move(fitted);
}

void TKvWindowPlace::Remember() {
  if (!FWindow.isVisible())
    return;
  FShown = FWindow.pos();
  FWasShown = true;
}

std::optional<TKvWindowPosition> TKvWindowPlace::ToKeep() {
  if (!FKept)
    return std::nullopt;
  Remember();
  const QPoint position = FWasShown ? FShown : FWindow.pos();
  // Not moved since it was placed: the stored position stays as it was.
  if (FPlaced && position == *FPlaced)
    return FStored;
  return TKvWindowPosition{position.y(), position.x()};
}
