/*
 * Keeps the debug lines behind FLock: each edit and each read of FLines happens inside a scope
 * that holds it, and Changed runs only once that scope has closed.
 */
#include "uDebugLines.h"

#include <cstddef>

namespace {

constexpr const char* kServedLead = "Ok:";

}  // namespace

void TDebugLines::Add(const std::string& line)
{
    {
        const TLockGuard locked(FLock);
        FLines.push_back(line);
    }
    Changed();
}

void TDebugLines::AddServed(const std::string& path)
{
    {
        const TLockGuard locked(FLock);
        // rfind with position 0 is a prefix test, so it is 0 only when the last line begins with
        // "Ok:"; with no lines yet, a new line is started instead.
        if (FLines.empty() || FLines.back().rfind(kServedLead, 0) != 0) {
            FLines.push_back(std::string(kServedLead) + " " + path);
        } else {
            FLines.back() += ", " + path;
        }
    }
    Changed();
}

std::vector<std::string> TDebugLines::Lines() const
{
    const TLockGuard locked(FLock);
    return FLines;
}

TDebugLinesAdded TDebugLines::AddedSince(size_t lineCount, size_t lastLineLength) const
{
    const TLockGuard locked(FLock);
    TDebugLinesAdded added;
    if (lineCount > FLines.size()) {
        return added;
    }
    // Example: 3 shown lines, the last 5 characters long, and FLines[2] now 12 long, so ToLastLine
    // gets characters 5 to 11.
    if (lineCount > 0 && lastLineLength < FLines[lineCount - 1].size()) {
        added.ToLastLine = FLines[lineCount - 1].substr(lastLineLength);
    }
    added.Lines.assign(FLines.begin() + static_cast<std::ptrdiff_t>(lineCount), FLines.end());
    return added;
}

void TDebugLines::Changed()
{
    if (OnChange) {
        OnChange(this);
    }
}
