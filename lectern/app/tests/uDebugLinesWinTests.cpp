// The debug pane's window side under Wine (null display driver): what reaches the memo's window
// as a run goes on, and that the window shows the lines.
#include "lectern/app/uDebugLinesWin.h"

#include "classlib/Forms.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// Counts the characters of the text-changing messages that reach a memo's window. A swallowing
// counter keeps them from the edit control: only what is sent is wanted, not the control's own
// work on a long text.
class TextSentCounter : public TObject {
public:
    TextSentCounter(TMemo* memo, bool swallow) : FSwallow(swallow) { FHook.Attach(memo); }

    size_t Chars() const { return FChars; }

private:
    void Proc(TMessage& message)
    {
        if (message.Msg == WM_SETTEXT || message.Msg == EM_REPLACESEL) {
            FChars += std::wcslen(reinterpret_cast<const wchar_t*>(message.LParam));
            if (FSwallow) {
                message.Result = TRUE;
                return;
            }
        }
        FHook.CallNext(message);
    }

    bool FSwallow;
    size_t FChars = 0;
    TWndHook FHook{TWndMethod(this, &TextSentCounter::Proc)};
};

// The text a memo window holds for lines.
size_t JoinedLength(const Lines& lines)
{
    size_t length = 0;
    for (const std::string& line : lines) {
        length += line.size();
    }
    return lines.empty() ? 0 : length + 2 * (lines.size() - 1);
}

std::string Joined(const Lines& lines)
{
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        text += (i > 0 ? "\r\n" : "") + lines[i];
    }
    return text;
}

class DebugPaneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FormsInit();
        form = new TForm(Application);
        form->SetBounds(0, 0, 965, 541);
        memo = new TMemo(form);
        memo->SetParent(form);
        memo->SetAlign(TAlign::alBottom);
        memo->SetHeight(109);
        memo->HandleNeeded();
    }
    void TearDown() override
    {
        delete form;
        FormsDone();
    }

    TForm* form = nullptr;
    TMemo* memo = nullptr;
    TDebugLines lines;
};

// A long run joins thousands of paths on one "Ok:" line: showing the next served file sends the
// window what that file added to the pane and nothing more, however long the line has grown.
TEST_F(DebugPaneTest, EachServedFileSendsTheWindowOnlyWhatItAdds)
{
    TextSentCounter counter(memo, true);
    lines.Add("Server ready");
    ShowDebugLines(lines, *memo);
    const char* const paths[] = {"index.html", "style.css", "images\\logo.png", "pages\\chapter1.html"};
    constexpr int kServed = 3000;
    std::vector<size_t> sent;   // characters sent to the window for each served file
    std::vector<size_t> added;  // characters each served file added to the pane's text
    for (int i = 0; i < kServed; ++i) {
        const size_t shownBefore = JoinedLength(lines.Lines());
        const size_t sentBefore = counter.Chars();
        lines.AddServed(paths[i % 4]);
        ShowDebugLines(lines, *memo);
        sent.push_back(counter.Chars() - sentBefore);
        added.push_back(JoinedLength(lines.Lines()) - shownBefore);
    }
    EXPECT_TRUE(sent == added) << "the first served file added " << added.front() << " characters and sent "
                               << sent.front() << "; the last added " << added.back() << " and sent " << sent.back();
    EXPECT_EQ(memo->Lines(), lines.Lines());
}

// What the window shows after each look of the main thread, which may find several changes: new
// lines, a joined line grown, both, and more text than an edit control takes by default.
TEST_F(DebugPaneTest, TheWindowShowsTheLinesAfterEveryUpdate)
{
    TextSentCounter counter(memo, false);
    struct Change {
        bool served;
        std::string text;
    };
    const std::string longLine(100, 'x');
    std::vector<Change> manyLines;
    for (int i = 0; i < 400; ++i) {  // 40 kB: beyond what an edit control takes by default
        manyLines.push_back({false, longLine + std::to_string(i)});
    }
    const std::vector<std::vector<Change>> updates = {
        {},
        {{false, "Server ready"}},
        {{true, "index.html"}},
        {{true, "style.css"}, {true, "script.js"}},
        {{true, "a.html"}, {false, "---> ERROR: x.png NOT found!"}, {true, "b.html"}, {true, "c.html"}},
        manyLines,
        {{true, "d.html"}},
        {{false, "Ok:ay"}, {true, "e.html"}},
        {{true, "f.html"}},
    };
    for (size_t u = 0; u < updates.size(); ++u) {
        for (const Change& change : updates[u]) {
            change.served ? lines.AddServed(change.text) : lines.Add(change.text);
        }
        ShowDebugLines(lines, *memo);
        ASSERT_EQ(memo->Lines(), lines.Lines()) << "update " << u;
        ASSERT_EQ(memo->WindowText(), Joined(lines.Lines())) << "update " << u;
    }
}

}  // namespace
