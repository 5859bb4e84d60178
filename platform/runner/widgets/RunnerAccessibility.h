#pragma once

// What the runner's own widgets tell a screen reader beyond what Qt gives a plain widget:
// the progress bar as a progress bar with its value in words ("3 of 8 run"), each counter
// as one labelled value ("Tests: 8"), and the test tree's cells with a Toggle action that
// ticks a test as Space does. The interfaces are Qt's accessibility factory's, made only
// while a screen reader (or a test) asks.

namespace GUITestRunner {

// Installs the factory of the runner's widgets' interfaces, once per process; the widgets
// call it as they are made.
void InstallRunnerAccessibility();

} // namespace GUITestRunner
