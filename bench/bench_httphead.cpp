// Reading and writing message heads: a browser's request head and the viewer's response
// head, in nanoseconds per head (best of several rounds).
#include "BenchRequestHead.h"
#include "lectern/lc/http/lcHttpHeader.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace {

constexpr int kHeadsPerRound = 100000;
constexpr int kRounds = 5;

const std::string kResponseHead =
    "HTTP/1.1 200 OK\r\n"
    "CONTENT-TYPE: text/html; charset=utf-8\r\n"
    "CONTENT-LENGTH: 18234\r\n"
    "Expires: Thu, 10 Dec 2026 08:59:59 GMT\r\n"
    "Cache-Control: no-cache\r\n"
    "\r\n";

// Best time of kRounds rounds of kHeadsPerRound calls of once(), in ns per call.
template <class F>
double BestNsPerHead(F&& once)
{
    double best = 0;
    for (int round = 0; round < kRounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kHeadsPerRound; ++i) {
            once();
        }
        const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
                          kHeadsPerRound;
        if (round == 0 || ns < best) {
            best = ns;
        }
    }
    return best;
}

}  // namespace

int main()
{
    std::size_t sink = 0;

    TLcRequest request;
    const double requestParse = BestNsPerHead([&] {
        request.Clear();
        request.SetHeaderLines(kRequestHead);
        sink += request.FileName().size();
    });
    const double requestCompose = BestNsPerHead([&] { sink += request.HeaderLines().size(); });

    TLcResponse response;
    const double responseParse = BestNsPerHead([&] {
        response.Clear();
        response.SetHeaderLines(kResponseHead);
        sink += static_cast<std::size_t>(response.StatusCode());
    });
    // What the viewer does for each page: four values set, then the head written.
    const double responseCompose = BestNsPerHead([&] {
        response.Clear();
        response.SetContentType("text/html; charset=utf-8");
        response.SetContentLength(18234);
        response.SetValue("Expires", "Thu, 10 Dec 2026 08:59:59 GMT");
        response.SetValue("Cache-Control", "no-cache");
        sink += response.HeaderLines().size();
    });

    if (sink == 0) {
        std::fprintf(stderr, "nothing was read\n");
        return 1;
    }
    std::printf("request head, %zu bytes: parse %.0f ns, compose %.0f ns\n", kRequestHead.size(), requestParse,
                requestCompose);
    std::printf("response head, %zu bytes: parse %.0f ns, set four values and compose %.0f ns\n",
                kResponseHead.size(), responseParse, responseCompose);
    return 0;
}
