// The string builder against std::string +=: 10^6 appends of small pieces (4 to 28 bytes),
// then the joined text. Prints milliseconds per run, best of several runs.
#include "lectern/lc/base/lcFastStrings.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kRounds = 5;
constexpr size_t kPieces = 1000000;

// Each timed body stores its result size here; the volatile store keeps the appending loops from
// being dropped as unused work.
volatile size_t gSink;

template <class TBody>
double BestMs(TBody body)
{
    // Starts far above any real time, so the first round always replaces it.
    double best = 1e300;
    for (int round = 0; round < kRounds; ++round) {
        auto start = std::chrono::steady_clock::now();
        body();
        std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

} // namespace

int main()
{
    std::vector<std::string> pieces(kPieces);
    size_t total = 0;
    for (size_t i = 0; i < kPieces; ++i) {
        // Lengths are 4 + i*7 % 25, from 4 to 28 bytes (i = 1 gives 11, i = 4 gives 4 + 28 % 25 =
        // 7), and the letter cycles through a to z.
        pieces[i] = std::string(4 + i * 7 % 25, static_cast<char>('a' + i % 26));
        total += pieces[i].size();
    }

    TLcHugeString builder;
    double huge = BestMs([&] {
        // Clearing at the start of each round makes every round build from empty, as the
        // std::string body does with its local text.
        builder.Clear();
        for (const std::string& piece : pieces) {
            builder.Append(piece);
        }
        gSink = builder.GetText().size();
    });
    double plus = BestMs([&] {
        std::string text;
        for (const std::string& piece : pieces) {
            text += piece;
        }
        gSink = text.size();
    });
    // This checks the builder's last round, after timing, so the comparison cost is outside the
    // figures.
    if (builder.GetText().size() != total) {
        std::printf("builder lost bytes\n");
        return 1;
    }
    std::printf("%zu appends, %zu bytes: TLcHugeString %.2f ms (%.1f ns/append)   std::string += %.2f ms (%.1f ns/append)\n",
                kPieces, total, huge, huge * 1e6 / kPieces, plus, plus * 1e6 / kPieces);
    return 0;
}
