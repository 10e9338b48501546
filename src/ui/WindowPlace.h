// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Where the main window stands, as config.ini keeps it: the frame's corner while the window was
// last shown (or where it was placed, when it never was). The window opens wholly on the screen
// that holds the stored corner (else the primary screen), pulled in as far as it must; while the
// user has not moved it, what is kept is the stored position as it was, so a window pulled in on a
// small screen goes back to its place on a larger one. Where the display platform keeps windows
// from knowing their position (Wayland), it is neither read nor written.

#include "storage/Settings.h"

#include <QPoint>
#include <optional>
#include <string>

class QWidget;

class TKvWindowPlace {
public:
  explicit TKvWindowPlace(QWidget &window);

  // Moves the window where configFile says, pulled onto its screen; raises its read error.
  void Restore(const std::u16string &configFile);
  // Pulls the window onto its screen once more while it stands where it was placed: the window
  // calls it when it is shown and as it moves, since the frame's size is known only once the
  // window manager has framed it. A window moved elsewhere is left where it is.
  void Fit();
  // Notes the window's place while it is shown; the window calls it as it moves, closes or ends.
  void Remember();
  // What config.ini is to keep; none where the platform keeps no position.
  std::optional<TKvWindowPosition> ToKeep();

private:
  // Where the window's frame, at its corner at, lies wholly on its screen (its top-left corner
  // on it when the window is larger than the screen).
  QPoint Fitted(QPoint at) const;

  QWidget &FWindow;
  bool FKept; // whether config.ini keeps the position on this display platform
  TKvWindowPosition FStored;
  std::optional<QPoint> FPlaced; // where the program put the window
  QPoint FShown;                 // the frame's corner while the window was last shown
  bool FWasShown = false;
};
