#pragma once

// The program's icon for its windows, read one size at a time when a window (or a dialog)
// asks for that size, and not kept: the window manager holds its own copy, so decoded pixels
// held here would only add to the program's memory.

#include <QIcon>
#include <QString>

namespace GUITestRunner {

// The icon drawn by the files under `folder` (any depth; each file one square size): PNGs,
// and raw pixels (`*.argb32`: ARGB32 in the machine's byte order, row by row, as Qt holds
// them), which are sent as they are, with no decoder; a side given both ways is read raw.
// It offers the window manager the sizes up to `largestOffered` pixels (what title bars,
// task bars and window switchers show); a larger file still serves a request for more,
// scaled down to fit.
QIcon ProgramIcon(const QString& folder, int largestOffered);

} // namespace GUITestRunner
