/*
 * Binds WinSock at run time and keeps its function table, flags and library handles in one
 * file-level state, guarded by a lock that InitializeLcWinSock must create before any locked call.
 * LoadWinSock loads a library, binds the required entries, then binds the three address functions
 * from that library or else the helper, and finally starts WinSock; any throw on the way clears
 * everything through ForgetLibraries. WSocket_SetVarSin and SockAddrToText use the getaddrinfo
 * path when UseAddrInfoAPI allows it, else the old IPv4 calls. FinalizeLcWinSock unloads before
 * dropping the lock.
 */
#include "lcWinSock.h"

#include "lectern/lc/base/lcSyncObjs.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <memory>

const char* const kLocalHost4 = "127.0.0.1";
const char* const kAnyHost4 = "0.0.0.0";
const char* const kBroadcast4 = "255.255.255.255";
const char* const kLocalHost6 = "::1";
const char* const kAnyHost6 = "::0";
const char* const kBroadcast6 = "ffff::1";

namespace {

constexpr int kHostBufferSize = 1025;     // NI_MAXHOST
constexpr int kServiceBufferSize = 32;    // NI_MAXSERV
constexpr std::uint16_t kNoPort = 0;

// FNames and FStartupOverride are not touched by ForgetLibraries, so test settings made before a
// failed load still apply to the next attempt.
struct TWinSockState {
    HMODULE FSocketLib = nullptr;
    HMODULE FHelperLib = nullptr;
    bool FOldLibrary = false;
    bool FLibHasAddrInfo = false;     // the socket library exports all three functions
    bool FHelperHasAddrInfo = false;  // the IPv6 helper supplies them
    TLcWinSockFunctions FApi{};
    TWSAData FData{};
    TLcWinSockLibraries FNames;
    TLcWSAStartupProc FStartupOverride = nullptr;
};

std::unique_ptr<TLcCritSec> gLock;
TWinSockState gState;

TLcCritSec& UnitLock()
{
    Assert(gLock != nullptr, "lcWinSock used before InitializeLcWinSock");
    return *gLock;
}

std::string Decimal(unsigned long value) { return std::to_string(value); }

// GetProcAddress returns a generic procedure address; the cast through void* turns it into the
// entry's own pointer type. A missing name raises with the Win32 error code.
template <typename TProc>
void Bind(HMODULE lib, TProc& entry, const char* name)
{
    entry = reinterpret_cast<TProc>(reinterpret_cast<void*>(GetProcAddress(lib, name)));
    if (entry == nullptr) {
        throw ELcFatalSockException(std::string("Procedure ") + name + " not found in WinSock. " + " Error #" +
                                    Decimal(GetLastError()));
    }
}

template <typename TProc>
void BindOptional(HMODULE lib, TProc& entry, const char* name)
{
    entry = reinterpret_cast<TProc>(reinterpret_cast<void*>(GetProcAddress(lib, name)));
}

// The first missing name raises; entries bound before it stay in the table until LoadWinSock's
// catch clears them.
void BindRequired(HMODULE lib, TLcWinSockFunctions& api)
{
    Bind(lib, api.WSAStartup, "WSAStartup");
    Bind(lib, api.WSACleanup, "WSACleanup");
    Bind(lib, api.WSAGetLastError, "WSAGetLastError");
    Bind(lib, api.WSACancelAsyncRequest, "WSACancelAsyncRequest");
    Bind(lib, api.WSAAsyncSelect, "WSAAsyncSelect");
    Bind(lib, api.getservbyname, "getservbyname");
    Bind(lib, api.gethostbyname, "gethostbyname");
    Bind(lib, api.socket, "socket");
    Bind(lib, api.shutdown, "shutdown");
    Bind(lib, api.setsockopt, "setsockopt");
    Bind(lib, api.getsockopt, "getsockopt");
    Bind(lib, api.sendto, "sendto");
    Bind(lib, api.send, "send");
    Bind(lib, api.recv, "recv");
    Bind(lib, api.recvfrom, "recvfrom");
    Bind(lib, api.ntohs, "ntohs");
    Bind(lib, api.ntohl, "ntohl");
    Bind(lib, api.listen, "listen");
    Bind(lib, api.ioctlsocket, "ioctlsocket");
    Bind(lib, api.inet_ntoa, "inet_ntoa");
    Bind(lib, api.inet_addr, "inet_addr");
    Bind(lib, api.htons, "htons");
    Bind(lib, api.getsockname, "getsockname");
    Bind(lib, api.getpeername, "getpeername");
    Bind(lib, api.connect, "connect");
    Bind(lib, api.closesocket, "closesocket");
    Bind(lib, api.bind, "bind");
    Bind(lib, api.accept, "accept");
    Bind(lib, api.getprotobynumber, "getprotobynumber");
    Bind(lib, api.select, "select");
}

// Takes the three address functions from lib; true when all three are there. A partial set
// is dropped, so that either all three entries are usable or none is.
bool BindAddrInfo(HMODULE lib, TLcWinSockFunctions& api)
{
    BindOptional(lib, api.getaddrinfo, "getaddrinfo");
    BindOptional(lib, api.freeaddrinfo, "freeaddrinfo");
    BindOptional(lib, api.getnameinfo, "getnameinfo");
    if (api.getaddrinfo && api.freeaddrinfo && api.getnameinfo) {
        return true;
    }
    api.getaddrinfo = nullptr;
    api.freeaddrinfo = nullptr;
    api.getnameinfo = nullptr;
    return false;
}

// Frees both libraries and forgets every entry: the state of a unit that never loaded.
void ForgetLibraries()
{
    if (gState.FHelperLib != nullptr) {
        FreeLibrary(gState.FHelperLib);
    }
    if (gState.FSocketLib != nullptr) {
        FreeLibrary(gState.FSocketLib);
    }
    gState.FSocketLib = nullptr;
    gState.FHelperLib = nullptr;
    gState.FOldLibrary = false;
    gState.FLibHasAddrInfo = false;
    gState.FHelperHasAddrInfo = false;
    gState.FApi = TLcWinSockFunctions{};
    gState.FData = TWSAData{};
}

void StartWinSock()
{
    TLcWinSockFunctions& api = gState.FApi;
    // The override goes into the table itself, so it is what every later WSAStartup through
    // WinSockApi calls, while WSACleanup stays the library's.
    if (gState.FStartupOverride != nullptr) {
        api.WSAStartup = gState.FStartupOverride;
    }
    int result;
    // The old library is asked for 1.1 only. Otherwise 2.2 is tried first and 1.1 second; a
    // nonzero result from the last attempt raises.
    if (gState.FOldLibrary) {
        result = api.WSAStartup(kWinSockVersion11, &gState.FData);
    } else {
        result = api.WSAStartup(kWinSockVersion22, &gState.FData);
        if (result != 0) {
            result = api.WSAStartup(kWinSockVersion11, &gState.FData);
        }
    }
    if (result != 0) {
        throw ELcFatalSockException(Format("WinSock API: WSAStartup error #%d", result));
    }
}

std::uint16_t PortOf(const TLcWinSockFunctions& api, const std::string& port, bool& isNumber)
{
    unsigned long value = 0;
    // Only 1 to 5 digits count as a number, which keeps stoul in range. "65535" gives
    // htons(65535). "65536" parses but fails the 0xFFFF test, so isNumber turns false and the
    // caller treats the text as a service name.
    isNumber = !port.empty() && port.size() <= 5 &&
               std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (isNumber) {
        value = std::stoul(port);
        isNumber = value <= 0xFFFF;
    }
    return isNumber ? api.htons(static_cast<std::uint16_t>(value)) : kNoPort;
}

// One getaddrinfo lookup; copies the first result's address, at most the buffer's size.
int GetAddrInfoOnce(const std::string& host, const std::string& port, TAddrInfo hint, TSockAddrBuffer& sin)
{
    const TLcWinSockFunctions& api = gState.FApi;
    std::memset(&sin, 0, sizeof(sin));
    const char* node = host.c_str();
    const char* service = port.c_str();
    if (hint.ai_socktype == kSockRaw) {
        hint.ai_socktype = 0;
        hint.ai_protocol = 0;
        service = nullptr;
    } else if (host == kAnyHost4 || host == kAnyHost6) {
        hint.ai_flags = kAiPassive;
        node = nullptr;
    } else if (host == kLocalHost4 || host == kLocalHost6) {
        node = nullptr;
    }
    TAddrInfo* list = nullptr;
    const int result = api.getaddrinfo(node, service, &hint, &list);
    // Frees the result list on every exit, including the two throws below; a failed lookup leaves
    // the list null and nothing is freed.
    struct TRelease {
        TAddrInfo* FList;
        ~TRelease()
        {
            if (FList != nullptr) {
                gState.FApi.freeaddrinfo(FList);
            }
        }
    } release{list};
    if (result == 0) {
        if (list == nullptr) {
            throw ELcSocketError("WSocket_SetVarSin: _GetAddrInfo() returned with Addr = nil.");
        }
        if (list->ai_addr == nullptr) {
            throw ELcSocketError("WSocket_SetVarSin: _GetAddrInfo() returned with Addr.ai_addr = nil.");
        }
        // At most 28 bytes are copied, whatever length the result reports.
        std::memcpy(&sin, list->ai_addr, std::min<std::size_t>(list->ai_addrlen, sizeof(sin)));
    }
    return result;
}

// The IPv4 address of a host entry's first address; false when the entry holds none.
bool FirstHostAddress(const THostEnt* entry, TInAddr& address)
{
    if (entry == nullptr || entry->h_addr_list == nullptr || entry->h_addr_list[0] == nullptr) {
        return false;
    }
    // Clears the address first, so an entry with h_length below 4 leaves its remaining bytes zero;
    // a negative length copies nothing.
    address.S_addr = 0;
    std::memcpy(&address, entry->h_addr_list[0],
                std::min<std::size_t>(static_cast<std::size_t>(std::max<int>(entry->h_length, 0)), sizeof(address)));
    return true;
}

// The IPv4 path of WSocket_SetVarSin, through the old API.
int SetVarSinIPv4(TSockAddrBuffer& sin, const std::string& host, const std::string& port, int protocol)
{
    const TLcWinSockFunctions& api = gState.FApi;
    sin.In4.sin_family = kAfInet;
    bool isNumber = false;
    sin.In4.sin_port = PortOf(api, port, isNumber);
    if (!isNumber) {
        // A service name: looked up for the protocol's name; a name nobody knows is an error.
        const TProtoEnt* proto = api.getprotobynumber(protocol);
        const TServEnt* service = proto != nullptr && proto->p_name != nullptr
                                      ? api.getservbyname(port.c_str(), proto->p_name)
                                      : nullptr;
        if (service == nullptr) {
            const int error = api.WSAGetLastError();
            // A failure that leaves WinSock's error at 0 still reports an error code: kWsaNoData.
            return error != 0 ? error : kWsaNoData;
        }
        sin.In4.sin_port = static_cast<std::uint16_t>(service->s_port);
    }
    // inet_addr answers INADDR_NONE both for the broadcast text and for failure, so the broadcast
    // text is settled before inet_addr is tried.
    if (host == kBroadcast4) {
        sin.In4.sin_addr.S_addr = kInAddrNone;
        return 0;
    }
    sin.In4.sin_addr.S_addr = api.inet_addr(host.c_str());
    if (sin.In4.sin_addr.S_addr != kInAddrNone) {
        return 0;
    }
    // Runs only when the text was not a dotted address. The error is read right after the lookup,
    // before anything else can change it.
    const THostEnt* entry = api.gethostbyname(host.c_str());
    const int error = api.WSAGetLastError();
    if (!FirstHostAddress(entry, sin.In4.sin_addr)) {
        sin.In4.sin_addr.S_addr = 0;
        return error != 0 ? error : kWsaHostNotFound;
    }
    return error;
}

std::string Trimmed(const std::string& s)
{
    // Strips every byte at or below the space character from both ends; an all-blank string
    // becomes empty.
    std::size_t first = 0;
    std::size_t last = s.size();
    while (first < last && static_cast<unsigned char>(s[first]) <= ' ') {
        ++first;
    }
    while (last > first && static_cast<unsigned char>(s[last - 1]) <= ' ') {
        --last;
    }
    return s.substr(first, last - first);
}

}  // namespace

const TLcWinSockFunctions& WinSockApi() { return gState.FApi; }

void LoadWinSock()
{
    TLockGuard lock(UnitLock());
    // Already loaded: later calls change nothing until UnloadWinSock.
    if (gState.FSocketLib != nullptr) {
        return;
    }
    gState.FLibHasAddrInfo = false;
    gState.FHelperHasAddrInfo = false;
    gState.FOldLibrary = false;
    HMODULE lib = LoadLibraryA(gState.FNames.SocketLib.c_str());
    if (lib == nullptr) {
        lib = LoadLibraryA(gState.FNames.OldSocketLib.c_str());
        // StartWinSock reads this flag to ask the old library for 1.1 only.
        gState.FOldLibrary = true;
    }
    if (lib == nullptr) {
        // The error code is read before ForgetLibraries, whose FreeLibrary calls could overwrite
        // it.
        const DWORD error = GetLastError();
        ForgetLibraries();
        throw ELcFatalSockException("Unable to load WinSock DLL. Error #" + Decimal(error));
    }
    gState.FSocketLib = lib;
    try {
        BindRequired(lib, gState.FApi);
        gState.FLibHasAddrInfo = BindAddrInfo(lib, gState.FApi);
        // The helper is loaded only when the main library lacks the full set; its entries fill the
        // slots BindAddrInfo left null.
        if (!gState.FLibHasAddrInfo) {
            gState.FHelperLib = LoadLibraryA(gState.FNames.HelperLib.c_str());
            if (gState.FHelperLib != nullptr) {
                gState.FHelperHasAddrInfo = BindAddrInfo(gState.FHelperLib, gState.FApi);
            }
        }
        StartWinSock();
    } catch (...) {
        // Nothing stays bound: the next call starts over.
        ForgetLibraries();
        throw;
    }
}

void UnloadWinSock()
{
    // Without a lock (before InitializeLcWinSock or after FinalizeLcWinSock) there is nothing to
    // unload; WSACleanup runs only when a library was loaded.
    if (gLock == nullptr) {
        return;
    }
    TLockGuard lock(*gLock);
    if (gState.FSocketLib != nullptr && gState.FApi.WSACleanup != nullptr) {
        gState.FApi.WSACleanup();
    }
    ForgetLibraries();
}

bool UseAddrInfoAPI(int family)
{
    // The main library's functions serve every family; the helper's serve only unspecified and
    // IPv6. So with only the helper, kAfInet still goes through the old IPv4 calls.
    if (gState.FLibHasAddrInfo) {
        return true;
    }
    return (family == kAfUnspec || family == kAfInet6) && gState.FHelperHasAddrInfo;
}

int WSocket_SetVarSin(TSockAddrBuffer& sin, const std::string& host, const std::string& port, int family,
                      int protocol, int sockType, bool preferIPv4)
{
    std::memset(&sin, 0, sizeof(sin));
    if (!UseAddrInfoAPI(family)) {
        return SetVarSinIPv4(sin, host, port, protocol);
    }
    TAddrInfo first{};
    first.ai_socktype = sockType;
    first.ai_protocol = protocol;
    TAddrInfo second = first;
    // An unspecified family tries both: with preferIPv4, IPv4 first and IPv6 second. When both
    // fail, the preferred lookup runs again, so the error code and the cleared buffer are those of
    // the preferred family.
    if (family != kAfUnspec) {
        first.ai_family = family;
    } else {
        first.ai_family = preferIPv4 ? kAfInet : kAfInet6;
        second.ai_family = preferIPv4 ? kAfInet6 : kAfInet;
    }
    int result = GetAddrInfoOnce(host, port, first, sin);
    if (result == 0 || family != kAfUnspec) {
        return result;
    }
    result = GetAddrInfoOnce(host, port, second, sin);
    if (result == 0) {
        return 0;
    }
    return GetAddrInfoOnce(host, port, first, sin);
}

TInAddr WSocketResolveHost(const std::string& host)
{
    // An empty host raises before any lookup.
    if (host.empty()) {
        throw ELcSocketError("WSocketResolveHost: '" + host + "' Invalid Hostname.");
    }
    const TLcWinSockFunctions& api = gState.FApi;
    const std::string trimmed = Trimmed(host);
    TInAddr address{};
    // The test accepts surrounding blanks while inet_addr gets the trimmed text. The broadcast
    // text is valid even though inet_addr answers INADDR_NONE for it.
    if (IsDottedIP4(host)) {
        address.S_addr = api.inet_addr(trimmed.c_str());
        if (address.S_addr == kInAddrNone && trimmed != kBroadcast4) {
            throw ELcSocketError("WSocketResolveHost: '" + host + "' Invalid IP address.");
        }
        return address;
    }
    const THostEnt* entry = api.gethostbyname(trimmed.c_str());
    if (!FirstHostAddress(entry, address)) {
        throw ELcSocketError(Format("WSocketResolveHost: Cannot convert host address '%s', Error #%d",
                                    host.c_str(), api.WSAGetLastError()));
    }
    return address;
}

std::string SockAddrToText(const TSockAddrBuffer& sin)
{
    const TLcWinSockFunctions& api = gState.FApi;
    const int family = sin.Addr.sa_family;
    if (UseAddrInfoAPI(family)) {
        char host[kHostBufferSize] = {};
        char service[kServiceBufferSize] = {};
        // The length passed follows the family: 28 bytes for IPv6, 16 for anything else. Only the
        // numeric host is returned; the service text is dropped.
        const int length = family == kAfInet6 ? static_cast<int>(sizeof(TSockAddrIn6))
                                              : static_cast<int>(sizeof(TSockAddrIn));
        if (api.getnameinfo(&sin.Addr, length, host, sizeof(host), service, sizeof(service),
                            kNiNumericHost | kNiNumericServ) == 0) {
            return host;
        }
        return std::string();
    }
    const char* text = api.inet_ntoa(sin.In4.sin_addr);
    return text != nullptr ? std::string(text) : std::string();
}

bool WinSockLoaded()
{
    TLockGuard lock(UnitLock());
    return gState.FSocketLib != nullptr;
}

TWSAData WinSockData()
{
    TLockGuard lock(UnitLock());
    return gState.FData;
}

bool WinSockHelperLoaded()
{
    TLockGuard lock(UnitLock());
    return gState.FHelperLib != nullptr;
}

void InitializeLcWinSock()
{
    // The lock is created only once. Names and the override go back to their defaults, but nothing
    // already loaded is unloaded.
    if (gLock == nullptr) {
        gLock = std::make_unique<TLcCritSec>();
    }
    gState.FNames = TLcWinSockLibraries{};
    gState.FStartupOverride = nullptr;
}

void FinalizeLcWinSock()
{
    // Unloads first, because UnloadWinSock takes the lock that reset then frees.
    UnloadWinSock();
    gLock.reset();
}

void SetWinSockLibraries(const TLcWinSockLibraries& names)
{
    TLockGuard lock(UnitLock());
    const TLcWinSockLibraries defaults;
    // Each empty name falls back to its default on its own. The names apply at the next load,
    // since LoadWinSock does nothing while a library is loaded.
    gState.FNames.SocketLib = names.SocketLib.empty() ? defaults.SocketLib : names.SocketLib;
    gState.FNames.OldSocketLib = names.OldSocketLib.empty() ? defaults.OldSocketLib : names.OldSocketLib;
    gState.FNames.HelperLib = names.HelperLib.empty() ? defaults.HelperLib : names.HelperLib;
}

void SetWSAStartupOverride(TLcWSAStartupProc proc)
{
    TLockGuard lock(UnitLock());
    // StartWinSock reads this at the next load; a WinSock already started keeps its table.
    gState.FStartupOverride = proc;
}
