/*
 * Serves each TLcSocketApi call by forwarding it to the run-time WinSock binding (WinSockApi), the
 * hidden-window pool, the socket-message numbers or the socket registry. It adds only small
 * conversions: address lengths from the family, a one-socket select for waiting, and 32-bit ioctl
 * arguments. LcWinSockApi keeps one instance for the program, and InitializeLcWinSocket and
 * FinalizeLcWinSocket install and remove it as the interface that LcSocketApi hands out.
 */
#include "lectern/lc/sockets/lcSockApiWin.h"

#include "lectern/lc/sockets/lcAsyncSelect.h"
#include "lectern/lc/sockets/lcHWndPool.h"
#include "lectern/lc/sockets/lcWinSock.h"

#include <windows.h>

namespace {

// Control codes for ioctlsocket, used by PendingCount and SetNonBlocking; kFionBio goes through an
// unsigned literal because its value is above the largest signed long.
constexpr long kFionRead = 0x4004667F;
constexpr long kFionBio = static_cast<long>(0x8004667EU);
constexpr int kAfInet4 = 2;
constexpr int kAfInet6Family = 23;

}  // namespace

void TLcWinSockApi::Load() { LoadWinSock(); }
std::string TLcWinSockApi::ErrorText(int code) { return WinSockErrorText(code); }
int TLcWinSockApi::LastError() { return WinSockApi().WSAGetLastError(); }
// WinSock keeps its last error in the thread's last-error value.
void TLcWinSockApi::SetLastError(int code) { ::SetLastError(static_cast<DWORD>(code)); }

int TLcWinSockApi::SetVarSin(TSockAddrBuffer& addr, const std::string& host, const std::string& port,
                             int protocol, int socketType)
{
    return WSocket_SetVarSin(addr, host, port, 0, protocol, socketType, true);
}

uint32_t TLcWinSockApi::ResolveHost(const std::string& host) { return WSocketResolveHost(host).S_addr; }

// Gives the byte length of the address from its family: 16 for IPv4 and 28 for IPv6, the sizes of
// WinSock's address structures. Any other family, an unset one included, gives 0.
int TLcWinSockApi::AddrSize(const TSockAddrBuffer& addr)
{
    if (addr.Addr.sa_family == kAfInet4)
        return 16;
    if (addr.Addr.sa_family == kAfInet6Family)
        return 28;
    return 0;
}

std::string TLcWinSockApi::AddrText(const TSockAddrBuffer& addr) { return SockAddrToText(addr); }
// Reads the port through the IPv4 view and turns it from network to host order; an IPv6 address
// keeps its port at the same place, so the view serves both families.
int TLcWinSockApi::AddrPort(const TSockAddrBuffer& addr) { return WinSockApi().ntohs(addr.In4.sin_port); }

TSocket TLcWinSockApi::Socket(int family, int type, int protocol)
{
    return WinSockApi().socket(family, type, protocol);
}
int TLcWinSockApi::SetOpt(TSocket s, int level, int name, const void* value, int length)
{
    return WinSockApi().setsockopt(s, level, name, static_cast<const char*>(value), length);
}
int TLcWinSockApi::GetOpt(TSocket s, int level, int name, void* value, int* length)
{
    return WinSockApi().getsockopt(s, level, name, static_cast<char*>(value), length);
}
int TLcWinSockApi::Bind(TSocket s, const TSockAddrBuffer& addr, int length)
{
    return WinSockApi().bind(s, &addr.Addr, length);
}
int TLcWinSockApi::Listen(TSocket s, int backlog) { return WinSockApi().listen(s, backlog); }
// addr must point at a buffer, because its Addr member is handed on as the address to fill;
// RecvFrom has the same rule for from.
TSocket TLcWinSockApi::Accept(TSocket s, TSockAddrBuffer* addr, int* length)
{
    return WinSockApi().accept(s, &addr->Addr, length);
}
int TLcWinSockApi::Connect(TSocket s, const TSockAddrBuffer& addr, int length)
{
    return WinSockApi().connect(s, &addr.Addr, length);
}
int TLcWinSockApi::Send(TSocket s, const char* data, int length) { return WinSockApi().send(s, data, length, 0); }
int TLcWinSockApi::Recv(TSocket s, char* data, int length) { return WinSockApi().recv(s, data, length, 0); }
int TLcWinSockApi::SendTo(TSocket s, const char* data, int length, const TSockAddrBuffer& to, int toLength)
{
    return WinSockApi().sendto(s, data, length, 0, &to.Addr, toLength);
}
int TLcWinSockApi::RecvFrom(TSocket s, char* data, int length, TSockAddrBuffer* from, int* fromLength)
{
    return WinSockApi().recvfrom(s, data, length, 0, &from->Addr, fromLength);
}
int TLcWinSockApi::PendingCount(TSocket s, unsigned long* count)
{
    // The binding takes a 32-bit argument, so the count is read into one and then widened into the
    // caller's unsigned long.
    std::uint32_t value = 0;
    int result = WinSockApi().ioctlsocket(s, kFionRead, &value);
    *count = value;
    return result;
}
int TLcWinSockApi::Shutdown(TSocket s, int how) { return WinSockApi().shutdown(s, how); }
int TLcWinSockApi::CloseSocket(TSocket s) { return WinSockApi().closesocket(s); }
int TLcWinSockApi::GetSockName(TSocket s, TSockAddrBuffer* addr, int* length)
{
    return WinSockApi().getsockname(s, &addr->Addr, length);
}
int TLcWinSockApi::GetPeerName(TSocket s, TSockAddrBuffer* addr, int* length)
{
    return WinSockApi().getpeername(s, &addr->Addr, length);
}
int TLcWinSockApi::AsyncSelect(TSocket s, void* window, unsigned message, long events)
{
    return WinSockApi().WSAAsyncSelect(s, window, message, events);
}
int TLcWinSockApi::WaitSocket(TSocket s, bool forWrite, int ms)
{
    // A set whose only member is s, used as the read set or the write set. Example: ms 2500 gives
    // 2 seconds and 500000 microseconds; a negative ms passes no time limit, so select waits until
    // s is ready.
    TFdSet set{};
    set.fd_count = 1;
    set.fd_array[0] = s;
    TTimeVal time{ms / 1000, (ms % 1000) * 1000};
    const int result = WinSockApi().select(0, forWrite ? nullptr : &set, forWrite ? &set : nullptr, nullptr,
                                           ms < 0 ? nullptr : &time);
    // select answers the number of ready sockets, 0 on timeout or -1 on error; with one socket,
    // any positive count becomes 1.
    return result > 0 ? 1 : result;
}
int TLcWinSockApi::SetNonBlocking(TSocket s)
{
    // A nonzero argument turns non-blocking mode on.
    std::uint32_t on = 1;
    return WinSockApi().ioctlsocket(s, kFionBio, &on);
}
void TLcWinSockApi::PostToWindow(void* window, unsigned message, TSocket s, long lParam)
{
    PostMessageA(static_cast<HWND>(window), message, static_cast<WPARAM>(s), static_cast<LPARAM>(lParam));
}

void* TLcWinSockApi::GetWindow(bool threaded) { return GetHWndFromPool(threaded); }
unsigned TLcWinSockApi::NextMessage() { return NextSocketMessage(); }
void TLcWinSockApi::RegistryAdd(TLcAsyncSelectTarget* socket, TSocket s) { SocketRegistryAdd(socket, s); }
bool TLcWinSockApi::RegistryRemove(TLcAsyncSelectTarget* socket) { return SocketRegistryRemove(socket); }

TLcSocketApi& LcWinSockApi()
{
    // Made on the first call and kept until the program ends, so the pointer that
    // InitializeLcWinSocket installs stays valid.
    static TLcWinSockApi api;
    return api;
}

void InitializeLcWinSocket() { SetLcSocketApi(&LcWinSockApi()); }
void FinalizeLcWinSocket() { SetLcSocketApi(nullptr); }
