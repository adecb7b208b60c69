// The run-time binding of WinSock under Wine: which library and version it binds, that the
// image imports no socket library, address resolution on both address APIs, and that every
// failed load leaves nothing behind so that the next load starts over.
#include "lectern/lc/sockets/lcWinSock.h"

#include "PeImports.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A library name the loader cannot find, used to force a fallback or a failure.
const char* const kMissingDll = "lc-no-such-winsock.dll";

std::string Lower(std::string s)
{
    // Import names may be stored in any case, so they are lowered before comparing.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

std::string ExeFile()
{
    // Zero-filled, so a failed lookup gives an empty path.
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return path;
}

class WinSockTest : public ::testing::Test {
protected:
    void SetUp() override { InitializeLcWinSock(); }
    void TearDown() override { FinalizeLcWinSock(); }

    // With the main socket library missing, the loader falls back to the old one; a helper name,
    // when given, replaces the helper library as well.
    static void UseOldLibrary(const std::string& helper = "")
    {
        TLcWinSockLibraries names;
        names.SocketLib = kMissingDll;
        if (!helper.empty()) {
            names.HelperLib = helper;
        }
        SetWinSockLibraries(names);
    }

    template <typename TCall>
    static std::string FatalMessage(TCall call)
    {
        try {
            call();
        } catch (const ELcFatalSockException& e) {
            return e.Message();
        }
        return "<no exception>";
    }
};

// ---- the image -----------------------------------------------------------------------------

TEST(WinSockImage, ImportsNoSocketLibrary)
{
    // Make sure the binding is part of this image.
    InitializeLcWinSock();
    LoadWinSock();
    FinalizeLcWinSock();

    std::vector<std::string> dlls;
    // Reads the import table of the running program file.
    for (const std::string& name : PeImportedDlls(ExeFile())) {
        dlls.push_back(Lower(name));
    }
    // The reader works: every program imports the kernel.
    EXPECT_NE(std::find(dlls.begin(), dlls.end(), "kernel32.dll"), dlls.end());
    // None of the socket libraries is imported, so they can only be bound at run time.
    for (const char* socketLib : {"ws2_32.dll", "wsock32.dll", "wship6.dll"}) {
        EXPECT_EQ(std::find(dlls.begin(), dlls.end(), socketLib), dlls.end()) << socketLib;
    }
}

// ---- binding and version -------------------------------------------------------------------

TEST_F(WinSockTest, BindsWs2_32AtVersion22WithItsOwnAddressFunctions)
{
    EXPECT_FALSE(WinSockLoaded());
    LoadWinSock();
    LoadWinSock();  // a second call keeps the first binding
    ASSERT_TRUE(WinSockLoaded());
    EXPECT_EQ(WinSockData().wVersion, kWinSockVersion22);
    EXPECT_NE(GetModuleHandleA("ws2_32.dll"), nullptr);
    const TLcWinSockFunctions& api = WinSockApi();
    // Treats the function table as an array of pointers and requires every slot to be bound.
    const void* const* entry = reinterpret_cast<const void* const*>(&api);
    for (std::size_t i = 0; i < sizeof(api) / sizeof(void*); ++i) {
        EXPECT_NE(entry[i], nullptr) << "entry " << i;
    }
    // The main library has the address functions itself, so no helper is loaded.
    EXPECT_FALSE(WinSockHelperLoaded());
    EXPECT_TRUE(UseAddrInfoAPI(kAfUnspec));
    EXPECT_TRUE(UseAddrInfoAPI(kAfInet));
    EXPECT_TRUE(UseAddrInfoAPI(kAfInet6));
    UnloadWinSock();
    EXPECT_FALSE(WinSockLoaded());
    // Unloading also clears the version data.
    EXPECT_EQ(WinSockData().wVersion, 0);
}

TEST_F(WinSockTest, OldLibraryAtVersion11WithoutAddressFunctions)
{
    UseOldLibrary();
    LoadWinSock();
    EXPECT_NE(GetModuleHandleA("wsock32.dll"), nullptr);
    // The old library is started at 1.1 only and brings no getaddrinfo, so the old address API is
    // used.
    EXPECT_EQ(WinSockData().wVersion, kWinSockVersion11);
    EXPECT_FALSE(WinSockHelperLoaded());  // no wship6.dll here
    EXPECT_FALSE(UseAddrInfoAPI(kAfUnspec));
    EXPECT_FALSE(UseAddrInfoAPI(kAfInet));
    EXPECT_EQ(WinSockApi().getaddrinfo, nullptr);
}

TEST_F(WinSockTest, HelperLibrarySuppliesAddressFunctionsForIPv6Work)
{
    UseOldLibrary("ws2_32.dll");  // stands in for the IPv6 helper, which has these exports
    LoadWinSock();
    EXPECT_TRUE(WinSockHelperLoaded());
    // With the helper, the address-info API is used for unspecified and IPv6 families but not for
    // plain IPv4.
    EXPECT_TRUE(UseAddrInfoAPI(kAfUnspec));
    EXPECT_TRUE(UseAddrInfoAPI(kAfInet6));
    EXPECT_FALSE(UseAddrInfoAPI(kAfInet));
    UnloadWinSock();
    // Unloading frees the helper too.
    EXPECT_FALSE(WinSockHelperLoaded());
}

// ---- failed loads leave nothing loaded -------------------------------------------------------

TEST_F(WinSockTest, NoLibraryIsReportedAndALaterLoadRetries)
{
    TLcWinSockLibraries names;
    names.SocketLib = kMissingDll;
    names.OldSocketLib = kMissingDll;
    SetWinSockLibraries(names);
    // Both library names fail to load; the message carries the loader's error number.
    EXPECT_EQ(FatalMessage(LoadWinSock), "Unable to load WinSock DLL. Error #126");
    EXPECT_FALSE(WinSockLoaded());
    // Back to the default names, a second load succeeds: the failed load left nothing that blocks
    // it.
    SetWinSockLibraries(TLcWinSockLibraries{});
    LoadWinSock();
    EXPECT_TRUE(WinSockLoaded());
}

TEST_F(WinSockTest, MissingProcedureFreesTheLibraryAndALaterLoadRetries)
{
    // The library must not be loaded already, or the check after the failure would prove nothing.
    ASSERT_EQ(GetModuleHandleA("msimg32.dll"), nullptr);
    TLcWinSockLibraries names;
    names.SocketLib = "msimg32.dll";  // loads, but exports no socket function
    SetWinSockLibraries(names);
    // WSAStartup is the first procedure looked up, and the failure names it.
    EXPECT_EQ(FatalMessage(LoadWinSock), "Procedure WSAStartup not found in WinSock.  Error #127");
    EXPECT_FALSE(WinSockLoaded());
    EXPECT_EQ(GetModuleHandleA("msimg32.dll"), nullptr);
    SetWinSockLibraries(TLcWinSockLibraries{});
    LoadWinSock();
    EXPECT_TRUE(WinSockLoaded());
}

// Every version the loader asked for, in order.
std::vector<std::uint16_t> gAskedVersions;
// The error FakeStartup returns; 0 makes it pass version 1.1 on to the real WSAStartup.
int gStartupError = 0;
// Refuses every version; with gStartupError 0 it lets 1.1 through to the real start-up.
int __stdcall FakeStartup(std::uint16_t version, TWSAData* data)
{
    gAskedVersions.push_back(version);
    if (gStartupError == 0 && version == kWinSockVersion11) {
        // The real WSAStartup is looked up in the ws2_32 module that the loader has already
        // loaded.
        auto real = reinterpret_cast<TLcWSAStartupProc>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ws2_32.dll"), "WSAStartup")));
        return real(version, data);
    }
    return 10092;
}

TEST_F(WinSockTest, FailedStartupFreesTheLibraryAndALaterLoadRetries)
{
    gAskedVersions.clear();
    gStartupError = 10092;
    SetWSAStartupOverride(FakeStartup);
    EXPECT_EQ(FatalMessage(LoadWinSock), "WinSock API: WSAStartup error #10092");
    // The loader tries 2.2, then 1.1, and only then fails.
    EXPECT_EQ(gAskedVersions, (std::vector<std::uint16_t>{kWinSockVersion22, kWinSockVersion11}));
    EXPECT_FALSE(WinSockLoaded());

    // The old library asks for 1.1 only, and is freed as well.
    ASSERT_EQ(GetModuleHandleA("wsock32.dll"), nullptr);
    gAskedVersions.clear();
    UseOldLibrary();
    EXPECT_EQ(FatalMessage(LoadWinSock), "WinSock API: WSAStartup error #10092");
    EXPECT_EQ(gAskedVersions, (std::vector<std::uint16_t>{kWinSockVersion11}));
    EXPECT_FALSE(WinSockLoaded());
    EXPECT_EQ(GetModuleHandleA("wsock32.dll"), nullptr);

    // Default names and no override, so this load goes through the real start-up.
    SetWinSockLibraries(TLcWinSockLibraries{});
    SetWSAStartupOverride(nullptr);
    LoadWinSock();
    EXPECT_TRUE(WinSockLoaded());
    EXPECT_EQ(WinSockData().wVersion, kWinSockVersion22);
}

TEST_F(WinSockTest, Version11WhenVersion22IsRefused)
{
    gAskedVersions.clear();
    gStartupError = 0;
    SetWSAStartupOverride(FakeStartup);
    LoadWinSock();
    EXPECT_EQ(gAskedVersions, (std::vector<std::uint16_t>{kWinSockVersion22, kWinSockVersion11}));
    EXPECT_TRUE(WinSockLoaded());
    // After 2.2 is refused and 1.1 accepted, the start-up data reports 1.1.
    EXPECT_EQ(WinSockData().wVersion, kWinSockVersion11);
}

// ---- addresses -------------------------------------------------------------------------------

struct TExpected {
    const char* Host;
    const char* Port;
    int Family;
    const char* Text;
    std::uint16_t PortNumber;
};

class AddressTest : public WinSockTest {
protected:
    // The buffer is filled with 0xCC first, so any byte the resolver leaves unwritten shows up.
    void Check(const TExpected& c)
    {
        TSockAddrBuffer sin;
        std::memset(&sin, 0xCC, sizeof(sin));
        ASSERT_EQ(WSocket_SetVarSin(sin, c.Host, c.Port, kAfUnspec, kIpProtoTcp, kSockStream, true), 0)
            << c.Host << ":" << c.Port;
        EXPECT_EQ(sin.Addr.sa_family, c.Family) << c.Host;
        // The port is read through the IPv4 view and turned to host order.
        EXPECT_EQ(WinSockApi().ntohs(sin.In4.sin_port), c.PortNumber) << c.Host << ":" << c.Port;
        EXPECT_EQ(SockAddrToText(sin), c.Text) << c.Host;
        if (c.Family == kAfInet) {
            // Bytes from 16 to the end of an IPv4 result must be zero, not left over from the
            // fill.
            for (int i = 16; i < kSockAddrSize; ++i) {
                EXPECT_EQ(sin.Bytes[i], 0) << "byte " << i << " of " << c.Host;
            }
        }
    }

    void ExpectLookupFailures()
    {
        TSockAddrBuffer sin;
        // An unknown host and an unknown service name each give a non-zero result.
        EXPECT_NE(WSocket_SetVarSin(sin, "no-such-host.invalid", "80", kAfUnspec, kIpProtoTcp, kSockStream, true), 0);
        EXPECT_NE(WSocket_SetVarSin(sin, "127.0.0.1", "no-such-service", kAfUnspec, kIpProtoTcp, kSockStream, true),
                  0);
    }
};

// "localhost" resolves to the IPv4 loopback even with an unspecified family, and the service
// "http" gives port 80.
const TExpected kIPv4Cases[] = {
    {"127.0.0.1", "8000", kAfInet, "127.0.0.1", 8000},
    {"0.0.0.0", "8000", kAfInet, "0.0.0.0", 8000},
    {"localhost", "8000", kAfInet, "127.0.0.1", 8000},
    {"127.0.0.1", "http", kAfInet, "127.0.0.1", 80},
    {"10.1.2.3", "65535", kAfInet, "10.1.2.3", 65535},
    {"127.0.0.1", "0", kAfInet, "127.0.0.1", 0},
};

TEST_F(AddressTest, AddrInfoApiResolvesHostsAndPorts)
{
    LoadWinSock();
    ASSERT_TRUE(UseAddrInfoAPI(kAfUnspec));
    for (const TExpected& c : kIPv4Cases) {
        Check(c);
    }
    // An explicit IPv6 family gives the IPv6 loopback.
    TSockAddrBuffer sin;
    // An explicit IPv6 family gives the IPv6 loopback.
    ASSERT_EQ(WSocket_SetVarSin(sin, "::1", "8000", kAfInet6, kIpProtoTcp, kSockStream, true), 0);
    EXPECT_EQ(sin.Addr.sa_family, kAfInet6);
    EXPECT_EQ(SockAddrToText(sin), "::1");
    ExpectLookupFailures();
}

TEST_F(AddressTest, OldApiResolvesNumericAndNamedPortsAndReportsFailures)
{
    UseOldLibrary();
    LoadWinSock();
    ASSERT_FALSE(UseAddrInfoAPI(kAfUnspec));
    for (const TExpected& c : kIPv4Cases) {
        Check(c);
    }
    TSockAddrBuffer sin;
    ASSERT_EQ(WSocket_SetVarSin(sin, "255.255.255.255", "9", kAfUnspec, kIpProtoTcp, kSockStream, true), 0);
    // The all-ones address is accepted and stored as kInAddrNone, even though the same value can
    // mark a failed conversion.
    EXPECT_EQ(sin.In4.sin_addr.S_addr, kInAddrNone);
    ExpectLookupFailures();
}

TEST_F(AddressTest, ResolveHost)
{
    LoadWinSock();
    // Formats a result back to text with the loaded library's inet_ntoa.
    const auto text = [](TInAddr a) { return std::string(WinSockApi().inet_ntoa(a)); };
    EXPECT_EQ(text(WSocketResolveHost("127.0.0.1")), "127.0.0.1");
    // Blanks around a numeric address are ignored.
    EXPECT_EQ(text(WSocketResolveHost("  10.0.0.1  ")), "10.0.0.1");
    EXPECT_EQ(WSocketResolveHost("255.255.255.255").S_addr, kInAddrNone);
    EXPECT_EQ(text(WSocketResolveHost("localhost")), "127.0.0.1");
    const auto message = [](const std::string& host) {
        try {
            WSocketResolveHost(host);
        } catch (const ELcSocketError& e) {
            return e.Message();
        }
        return std::string("<no exception>");
    };
    EXPECT_EQ(message(""), "WSocketResolveHost: '' Invalid Hostname.");
    const std::string failed = message("no-such-host.invalid");
    // Only the start of the message is compared, so the rest of the error number is not pinned
    // down.
    EXPECT_EQ(failed.rfind("WSocketResolveHost: Cannot convert host address 'no-such-host.invalid', Error #1", 0), 0u)
        << failed;
}

}  // namespace
