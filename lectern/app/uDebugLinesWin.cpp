/*
 * Takes the memo's line count and last-line length as the state to compare against, then sends the
 * memo only the difference.
 */
#include "uDebugLinesWin.h"

void ShowDebugLines(const TDebugLines& lines, TMemo& memo)
{
    const std::vector<std::string>& shown = memo.Lines();
    const TDebugLinesAdded added = lines.AddedSince(shown.size(), shown.empty() ? 0 : shown.back().size());
    if (!added.ToLastLine.empty()) {
        memo.AppendToLastLine(added.ToLastLine);
    }
    if (!added.Lines.empty()) {
        memo.AddLines(added.Lines);
    }
}
