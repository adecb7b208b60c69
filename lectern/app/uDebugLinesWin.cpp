#include "uDebugLinesWin.h"

void ShowDebugLines(const TDebugLines& lines, TMemo& memo) { memo.SetLines(lines.Lines()); }
