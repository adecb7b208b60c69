/*
 * Checks TDebugLines, the pane's list of debug lines. Add appends a line as it is. AddServed joins
 * a served path onto the last line when that line begins with "Ok:", and otherwise starts a new
 * "Ok: " line. Every change is announced through OnChange, and paths joined from several threads
 * at once are all kept. AddedSince lets a reader follow the lines incrementally, from the line
 * count and the length of the last line it already holds.
 */
#include "lectern/app/uDebugLines.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <sstream>
#include <thread>

namespace {

using Lines = std::vector<std::string>;

TEST(DebugLines, ServedPathsCollectOnTheLastOkLine)
{
    TDebugLines pane;
    // The first path starts "Ok: index.html", and the next is joined onto it after ", ".
    pane.AddServed("index.html");
    pane.AddServed("style.css");
    // Any other line ends the joining, so the next served path starts a new "Ok:" line.
    pane.Add("---> ERROR: x.png NOT found!");
    pane.AddServed("a.html");
    pane.Add("Load page: http://127.0.0.1:8000/a.html");
    // Joining is decided by the prefix alone, so "Ok:ay" takes ", b.html".
    pane.Add("Ok:ay");  // begins with "Ok:" although not written by the server: joined too
    pane.AddServed("b.html");
    EXPECT_EQ(pane.Lines(), (Lines{"Ok: index.html, style.css", "---> ERROR: x.png NOT found!", "Ok: a.html",
                                   "Load page: http://127.0.0.1:8000/a.html", "Ok:ay, b.html"}));
}

class ChangeCounter : public TObject {
public:
    void Changed(TObject* sender)
    {
        ++count;
        last = sender;
    }
    int count = 0;
    TObject* last = nullptr;
};

TEST(DebugLines, EveryChangeIsAnnounced)
{
    TDebugLines pane;
    ChangeCounter counter;
    pane.OnChange = TEvent<TObject*>(&counter, &ChangeCounter::Changed);
    pane.Add("Server ready");
    pane.AddServed("a");
    pane.AddServed("b");
    // Three announcements: one for Add and one for each AddServed, including the one that only
    // extended an existing line.
    EXPECT_EQ(counter.count, 3);
    EXPECT_EQ(counter.last, &pane);
}

// Worker threads join their paths at once: none is lost from the joined line.
TEST(DebugLines, ConcurrentServedPathsAreAllKept)
{
    TDebugLines pane;
    constexpr int kThreads = 4;
    constexpr int kPathsPerThread = 250;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&pane, t] {
            for (int i = 0; i < kPathsPerThread; ++i) {
                pane.AddServed(std::to_string(t * kPathsPerThread + i));
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    const Lines lines = pane.Lines();
    // With no Add in between, all 1000 paths end on a single joined line.
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].rfind("Ok: ", 0), 0u);
    std::set<std::string> paths;
    std::istringstream joined(lines[0].substr(4));
    // The paths are split on commas with leading blanks skipped, and the set of 1000 distinct
    // numbers shows that none were lost or merged.
    for (std::string path; std::getline(joined >> std::ws, path, ',');) {
        paths.insert(path);
    }
    EXPECT_EQ(paths.size(), static_cast<size_t>(kThreads * kPathsPerThread));
}

// A reader that follows the lines as the pane does, taking only what was added since its last
// look, while worker threads add lines and join paths: it ends with the lines exactly.
TEST(DebugLines, AFollowerTakingWhatWasAddedEndsWithTheLines)
{
    TDebugLines pane;
    Lines followed;
    auto follow = [&] {
        // ToLastLine is the text added to the last line the follower holds, and Lines are the
        // lines after it.
        const TDebugLinesAdded added = pane.AddedSince(followed.size(), followed.empty() ? 0 : followed.back().size());
        if (!added.ToLastLine.empty()) {
            ASSERT_FALSE(followed.empty());
            followed.back() += added.ToLastLine;
        }
        followed.insert(followed.end(), added.Lines.begin(), added.Lines.end());
    };
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done) {
            follow();
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < 3; ++t) {
        writers.emplace_back([&pane, t] {
            for (int i = 0; i < 300; ++i) {
                // Every 50 paths an error line breaks the joining, so the follower sees both new
                // lines and extended ones.
                if (i % 50 == 0) {
                    pane.Add("---> ERROR: " + std::to_string(t) + " NOT found!");
                }
                pane.AddServed(std::to_string(t) + "/" + std::to_string(i));
            }
        });
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    done = true;
    reader.join();
    // One more look after the writers end takes whatever the reader's last look missed.
    follow();
    EXPECT_EQ(followed, pane.Lines());

    // A state the lines never had adds nothing to it.
    EXPECT_TRUE(pane.AddedSince(followed.size() + 1, 0).Lines.empty());
    const TDebugLinesAdded longer = pane.AddedSince(followed.size(), followed.back().size() + 1);
    EXPECT_TRUE(longer.ToLastLine.empty() && longer.Lines.empty());
}

}  // namespace
