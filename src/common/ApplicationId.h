// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The program's id on the desktop: the name of its menu entry (data/org.korvane.Quillgate.desktop)
// and of its start-at-log-on entry, of its icon in the icon theme, and its application id on
// Wayland.
inline constexpr char ApplicationId[] = "org.korvane.Quillgate";

// The name of the program's per-user data folder in the local application-data folder: a fixed
// text of its own, although it reads like the application title.
inline constexpr char16_t DataFolderName[] = u"Korvane Quillgate";
