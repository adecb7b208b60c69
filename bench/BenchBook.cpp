// Opening a book of 10,000 entries, and looking names up in it; extracting entries of the HTTP
// benchmark's book (its 4 KB page of text and its 10 MB entry) as the page server does, on one
// thread and on four at once.
#include "bench/http/HttpBenchData.h"
#include "lectern/book/LBFile.h"
#include "tests/support/BookWriter.h"

#include "classlib/Platform.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

// Entry count of the lookup book: main checks RecordCount against it after each open, and expects
// kLookupRounds * kEntries = 200,000 successful lookups.
constexpr int kEntries = 10000;
constexpr int kOpenRuns = 20;
constexpr int kLookupRounds = 20;
// Split evenly over kExtractThreads in the threaded figure: 4000 / 4 = 1000 extractions per
// thread, so both text figures cover the same total.
constexpr int kTextExtractions = 4000;
constexpr int kBigExtractions = 10;
constexpr int kExtractThreads = 4;

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Extracts name runs times into a fresh stream each time; false when an extraction fails or
// gives other bytes than expected (all of them compared the first time, the size afterwards).
bool ExtractRuns(TLBFile& book, const char* name, const std::string& expected, int runs)
{
    // A fresh stream each run keeps earlier output from adding to Size. The full content is
    // compared only on run 0; later runs compare only the size.
    for (int run = 0; run < runs; ++run) {
        TMemoryStream dest;
        if (!book.ExtractEntry(name, &dest) || dest.Size() != static_cast<int64_t>(expected.size()) ||
            (run == 0 && dest.DataString() != expected)) {
            return false;
        }
    }
    return true;
}

// The extraction figures; false when an extraction failed.
bool MeasureExtraction()
{
    const std::string text = httpbench::TextBytes();
    const std::string big = booktest::XorshiftBytes(httpbench::kBigBytes, httpbench::kBigSeed);
    const std::string path = plat::TempDir() + "bench_extract_" + std::to_string(plat::CurrentThreadId()) + ".book";
    booktest::BookWriter().Add(httpbench::kTextName, text).Add(httpbench::kBigName, big).WriteFile(path);
    TLBFile book(nullptr);
    // ok carries the open's result, and each later step is guarded by ok &&, so a failed open
    // skips the extractions but still reaches Close and RemoveFile.
    bool ok = book.Open(path, TLBFile::kModeRead);

    auto start = std::chrono::steady_clock::now();
    ok = ok && ExtractRuns(book, httpbench::kTextName, text, kTextExtractions);
    const double textSeconds = SecondsSince(start) / kTextExtractions;

    // All four threads share the one TLBFile, so this times concurrent ExtractEntry calls on one
    // open book; the flag is atomic because any thread may clear it.
    std::atomic<bool> threadsOk{true};
    start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < kExtractThreads; ++t) {
        threads.emplace_back([&] {
            if (!ExtractRuns(book, httpbench::kTextName, text, kTextExtractions / kExtractThreads)) {
                threadsOk = false;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // This is the whole wall time of the threaded phase, not a per-extraction time; the rate
    // printed below divides the extractions actually run (4000 / 4 * 4) by it.
    const double threadSeconds = SecondsSince(start);
    ok = ok && threadsOk;

    start = std::chrono::steady_clock::now();
    ok = ok && ExtractRuns(book, httpbench::kBigName, big, kBigExtractions);
    const double bigSeconds = SecondsSince(start) / kBigExtractions;
    book.Close();
    // The file is removed on both outcomes, before the early return.
    plat::RemoveFile(path);
    if (!ok) {
        return false;
    }
    std::printf("extract the 4 KB page of text: %.2f us\n", textSeconds * 1e6);
    std::printf("extract it on %d threads at once: %.0f extractions/s in all\n", kExtractThreads,
                kTextExtractions / kExtractThreads * kExtractThreads / threadSeconds);
    // MB/s here is decimal: big.size() bytes divided by the seconds of one extraction, then by
    // 1e6.
    std::printf("extract the 10 MB entry: %.2f ms (%.0f MB/s)\n", bigSeconds * 1e3, big.size() / bigSeconds / 1e6);
    return true;
}

}  // namespace

int main()
{
    std::vector<std::string> names;
    booktest::BookWriter writer;
    for (int i = 0; i < kEntries; ++i) {
        // i % 97 spreads the pages over 97 chapters, and the page number keeps every name unique;
        // for example, i = 200 gives "chapter6\page200.html".
        names.push_back("chapter" + std::to_string(i % 97) + "\\page" + std::to_string(i) + ".html");
        writer.Add(names.back(), "<html><body>page " + std::to_string(i) + "</body></html>");
    }
    const std::string path = plat::TempDir() + "bench_book_" + std::to_string(plat::CurrentThreadId()) + ".book";
    writer.WriteFile(path, std::string(2 * 1024 * 1024, 'x'));  // behind a 2 MB "program image"

    TLBFile book(nullptr);
    auto start = std::chrono::steady_clock::now();
    // The same object is opened kOpenRuns times with no Close in between; the time is averaged
    // over the runs, and the last open stays in use for the lookups.
    for (int run = 0; run < kOpenRuns; ++run) {
        if (!book.Open(path, TLBFile::kModeRead) || book.RecordCount() != kEntries) {
            std::fprintf(stderr, "open failed\n");
            return 1;
        }
    }
    const double openSeconds = SecondsSince(start) / kOpenRuns;

    int found = 0;
    start = std::chrono::steady_clock::now();
    for (int round = 0; round < kLookupRounds; ++round) {
        for (const std::string& name : names) {
            found += book.Exists(name) ? 1 : 0;
        }
    }
    // Casting to double before multiplying gives seconds per lookup over all 20 * 10000 = 200,000
    // calls.
    const double lookupSeconds = SecondsSince(start) / (static_cast<double>(kLookupRounds) * kEntries);
    // The file is removed before the found check, so a failed lookup run leaves no file behind
    // either.
    plat::RemoveFile(path);
    if (found != kLookupRounds * kEntries) {
        std::fprintf(stderr, "lookups failed\n");
        return 1;
    }
    std::printf("open a %d-entry book behind 2 MB: %.3f ms\n", kEntries, openSeconds * 1e3);
    std::printf("Exists lookup: %.3f us\n", lookupSeconds * 1e6);
    if (!MeasureExtraction()) {
        std::fprintf(stderr, "extraction failed\n");
        return 1;
    }
    return 0;
}
