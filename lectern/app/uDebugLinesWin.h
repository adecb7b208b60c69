// The debug pane's window side (Windows builds only): the lines of a TDebugLines shown in a
// memo, on the main thread.
#pragma once

#include "lectern/app/uDebugLines.h"

#include "classlib/StdCtrls.h"

// Main thread: brings memo up to date with lines.
void ShowDebugLines(const TDebugLines& lines, TMemo& memo);
