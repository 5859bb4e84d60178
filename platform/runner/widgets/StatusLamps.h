#pragma once

// The runner's small pictures: a lamp per test status and the icons of the run commands. They
// are drawn, not loaded, at whatever size a view asks for, so they stay sharp at any
// density; each status has its own shape as well as its colour, so that colour is never
// the only signal.

#include "platform/runner/tree/TestTreeModel.h"

#include <QIcon>
#include <QSize>
#include <QString>

namespace GUITestRunner {

// Not run: a grey ring. Running: a blue diamond. Passed: a green disc with a tick.
// Failed: a red square with a cross. Error: an orange triangle with an exclamation mark.
QIcon StatusLamp(TTestStatus status);
// The lamp's meaning in words, for a screen reader and for whoever cannot tell the shapes
// apart: "not run", "running", "passed", "failed", "error". One table for every view.
QString StatusWord(TTestStatus status);
// "TestDsgnVsRtmPPI, failed": what a screen reader says of a test's lamp and name together.
QString OutcomeText(const QString& name, TTestStatus status);
// A triangle pointing right (Run), a red one with a cross (Run failed tests) and a square
// (Stop).
QIcon RunIcon();
QIcon RunFailedIcon();
QIcon StopIcon();

// The size of a lamp or a toolbar icon at a density: 16 pixels at 96 pixels per inch.
QSize IconSizeAt(int pixelsPerInch);

} // namespace GUITestRunner
