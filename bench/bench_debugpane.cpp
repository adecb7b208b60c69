// The debug pane's cost of showing one served file under Wine, as the run goes on: a word-
// wrapping memo of the pane's size holds a joined "Ok:" line of N paths, and one more served
// file is shown by sending the window only what it added (ShowDebugLines) and, side by side, by
// setting the memo's whole text again (SetLines: how the pane was once brought up to date).
// Figures are the main thread's processor time (kernel and user) per shown file, painting
// included, so that other programs on the machine do not count.
#include "lectern/app/uDebugLinesWin.h"

#include "classlib/Forms.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kPaneWidth = 965;
constexpr int kPaneHeight = 109;
constexpr int kAppendedFiles = 20;      // files shown one by one per figure of the pane's way
constexpr int kWholeTextMaxPaths = 4000;  // beyond this one whole-text setting takes minutes
constexpr size_t kBuildChunkChars = 8000;  // the memo is filled in pieces of this size

const char* const kPaths[] = {"style.css", "script.js", "pages\\chapter1.html", "images\\logo.png"};

// The calling thread's processor time in milliseconds.
double ThreadMs()
{
    FILETIME created, ended, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user);
    auto ms = [](const FILETIME& t) {
        return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e4;
    };
    return ms(kernel) + ms(user);
}

void Pump()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageW(&msg);
    }
}

struct TPane {
    TPane()
    {
        form = new TForm(Application);
        form->SetBounds(0, 0, kPaneWidth, 541);
        memo = new TMemo(form);
        memo->SetParent(form);
        memo->SetAlign(TAlign::alBottom);
        memo->SetHeight(kPaneHeight);
        form->Show();
        Pump();
    }
    ~TPane() { delete form; }

    // The lines of a run that served paths files, shown in the memo a piece at a time.
    void Serve(int paths)
    {
        lines.Add("Server ready");
        ShowDebugLines(lines, *memo);
        size_t unshown = 0;
        for (int i = 0; i < paths; ++i) {
            lines.AddServed(kPaths[i % 4]);
            unshown += 2 + std::char_traits<char>::length(kPaths[i % 4]);
            if (unshown >= kBuildChunkChars || i + 1 == paths) {
                ShowDebugLines(lines, *memo);
                unshown = 0;
            }
        }
        Pump();
    }

    TForm* form = nullptr;
    TMemo* memo = nullptr;
    TDebugLines lines;
};

}  // namespace

int main()
{
    FormsInit();
    std::printf("processor time per shown file, memo %d x %d, Arial -12\n", kPaneWidth, kPaneHeight);
    for (const int paths : {1000, 4000, 16000, 64000}) {
        TPane pane;
        pane.Serve(paths);
        const size_t chars = pane.memo->Lines().back().size();

        double start = ThreadMs();
        for (int i = 0; i < kAppendedFiles; ++i) {
            pane.lines.AddServed(kPaths[i % 4]);
            ShowDebugLines(pane.lines, *pane.memo);
            Pump();
        }
        const double addedMs = (ThreadMs() - start) / kAppendedFiles;

        std::string whole = "-";
        if (paths <= kWholeTextMaxPaths) {
            pane.lines.AddServed(kPaths[0]);
            start = ThreadMs();
            pane.memo->SetLines(pane.lines.Lines());
            Pump();
            char figure[32];
            std::snprintf(figure, sizeof figure, "%.0f ms", ThreadMs() - start);
            whole = figure;
        }
        std::printf("%6d paths (%7zu characters on the line): only what was added %6.1f ms, whole text %s\n",
                    paths, chars, addedMs, whole.c_str());
        std::fflush(stdout);
    }
    FormsDone();
    return 0;
}
