// The debug pane's window side (Windows builds only): the lines of a TDebugLines shown in a
// memo, on the main thread.
#pragma once

#include "lectern/app/uDebugLines.h"

#include "classlib/StdCtrls.h"

// Main thread: brings memo up to date with lines, sending its window only what was added since
// it last showed them (the memo shows an earlier state of the lines: nothing else changes it).
void ShowDebugLines(const TDebugLines& lines, TMemo& memo);
