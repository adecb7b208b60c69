/*
 * Drives one asynchronous TCP or UDP socket through the TLcSocketApi installed with
 * SetLcSocketApi. Listen and Connect resolve the address, then create and register a handle whose
 * readiness events reach a hidden window. WMAsyncSelect turns each event into a socket message,
 * and DoMessage handles that message: it changes state and calls the Trigger callbacks inside a
 * TEventFrame, whose depth count holds back a Release until the outermost frame ends. TCP output
 * waits in a block and a queue, and TryToSend drains them while the system takes bytes.
 * InternalClose unregisters, drains and closes the handle, and keeps any unread bytes in
 * FCloseData for ReceiveStr.
 */
#include "lectern/lc/sockets/lcWinSocket.h"

#include "lectern/lc/base/lcLog.h"

#include <algorithm>
#include <cctype>
#include <exception>

// When set, Report also logs each error text, prefixed with the peer address and port once they
// are known.
std::atomic<bool> LcLogSocket{false};
// While false, a refused or timed-out connect and an aborted close are closed without a report.
std::atomic<bool> LcLogRefusedSockets{false};

namespace {

// The single process-wide api that every socket method goes through; LcSocketApi throws while it
// is null.
TLcSocketApi* gApi = nullptr;

// Event masks for AsyncSelect: the connecting side after StartConnect, a UDP listener, a TCP
// listener that only waits for accepts, and a session accepted from a listener.
constexpr long kMaskConnectSide = kFdRead | kFdWrite | kFdConnect | kFdClose;             // 51
constexpr long kMaskUdpListen = kFdRead | kFdWrite | kFdAccept | kFdConnect | kFdClose;   // 59
constexpr long kMaskTcpListen = kFdAccept;                                                 // 8
constexpr long kMaskAccepted = kFdRead | kFdWrite | kFdClose;                              // 35

// Drops bytes up to and including space at both ends, so control characters count as blanks; "
// 80\t" gives "80", and an all-blank string gives an empty one.
std::string Trimmed(const std::string& s)
{
    size_t first = 0;
    size_t last = s.size();
    while (first < last && static_cast<unsigned char>(s[first]) <= ' ')
        ++first;
    while (last > first && static_cast<unsigned char>(s[last - 1]) <= ' ')
        --last;
    return s.substr(first, last - first);
}

}  // namespace

// Every socket operation fetches the api here, so none works before one is installed.
TLcSocketApi& LcSocketApi()
{
    if (!gApi)
        throw Exception("No socket interface installed.");
    return *gApi;
}

// Defaults for api methods that an implementation may leave alone; both report failure with -1.
int TLcSocketApi::WaitSocket(TSocket, bool, int) { return -1; }
int TLcSocketApi::SetNonBlocking(TSocket) { return -1; }

// Returns the api it replaces, so a caller can put the earlier one back.
TLcSocketApi* SetLcSocketApi(TLcSocketApi* api)
{
    TLcSocketApi* previous = gApi;
    gApi = api;
    return previous;
}

// Raises the depth for its lifetime; the outermost one carries out what was deferred. Nothing
// may touch the socket after the frame has ended: the socket may be gone.
class TLcWinSocket::TEventFrame {
public:
    TEventFrame(TLcWinSocket& socket, bool checkWrite) : FSocket(socket), FCheckWrite(checkWrite)
    {
        FSocket.EnterFrame();
    }
    ~TEventFrame() { FSocket.LeaveFrame(FCheckWrite); }
    TEventFrame(const TEventFrame&) = delete;
    TEventFrame& operator=(const TEventFrame&) = delete;

private:
    TLcWinSocket& FSocket;
    bool FCheckWrite;
};

TLcWinSocket::TLcWinSocket() { ResetValues(); }

// Closes a registered handle with an abort, and also shuts and closes an accepted handle that
// StartNewSocket never took over.
TLcWinSocket::~TLcWinSocket()
{
    RunAtBoundary(kLogError, "TLcWinSocket.Destroy", [this] {
        if (FHandle != kInvalidSocket)
            InternalClose(true);
        if (FPendingHandle != kInvalidSocket && FPendingHandle != 0) {
            TLcSocketApi& api = LcSocketApi();
            api.Shutdown(FPendingHandle, 2);
            api.CloseSocket(FPendingHandle);
            FPendingHandle = kInvalidSocket;
        }
    });
}

void TLcWinSocket::ResetValues()
{
    FFromLen = 0;
    FSockAddr = TSockAddrBuffer{};
    FLocalPort = "0";
    FLocalAddr = "0.0.0.0";
    FHandle = kInvalidSocket;
    FMsgNumber = 0;
    FState = kSockClosed;
    FCanWrite = false;
    FSentSome = false;
    FCanRead = false;
    FAllSent = true;
}

// Only the outermost frame acts. For example, with depth 2 the inner frame only drops it to 1 and
// returns. A deferred release frees the object, so nothing after it may run.
void TLcWinSocket::LeaveFrame(bool checkWrite)
{
    if (--FDepth > 0)
        return;
    if (FReleaseRequested) {
        FReleaseRequested = false;
        Release();  // frees this object
        return;
    }
    // Bytes went out during the frame, so a check-write is posted to send more from the queue, or
    // to report DataSent, once the current message is done.
    if (checkWrite && FSentSome) {
        FSentSome = false;
        PostSelf(kSockEvCheckWrite);
    }
}

// Setting the same state again calls no handler.
void TLcWinSocket::ChangeState(TLcSockState newState)
{
    if (FState == newState)
        return;
    FState = newState;
    TriggerChangeState(newState);
}

void TLcWinSocket::EmptyBuffers()
{
    FSendBlock.clear();
    FSendQueue.clear();
    FSendPos = 0;
    FAllSent = true;
}

// The window is fetched once and reused; the api chooses it by FMultiThreaded.
void TLcWinSocket::EnsureWindow()
{
    if (FWindow)
        return;
    FWindow = LcSocketApi().GetWindow(FMultiThreaded);
    if (!FWindow)
        throw ELcSocketError("Cannot create a hidden window for TWSocket");
}

void TLcWinSocket::PostSelf(int eventValue)
{
    // Events are dropped once a release is pending, the handle is closed or no window exists,
    // since none of them could be handled.
    if (FReleaseRequested || FHandle == kInvalidSocket || !FWindow)
        return;
    // A socket with a queue of its own runs its check-write and its close request there
    // anyway: posted to the queue directly, they save the round trip through the message
    // thread's window.
    if (FThread && (eventValue == kSockEvCheckWrite || eventValue == kSockEvCloseRequest)) {
        PostSocketMessage(eventValue == kSockEvCheckWrite ? kSockMsgCheckWrite : kSockMsgCloseRequest, 0);
        return;
    }
    LcSocketApi().PostToWindow(FWindow, FMsgNumber, FHandle, eventValue);
}

// The window must exist before registration, because events for the handle are posted to it with
// the message number taken here.
void TLcWinSocket::TakeHandle(TSocket handle)
{
    TLcSocketApi& api = LcSocketApi();
    try {
        EnsureWindow();
        FHandle = handle;
        FPeerClosed = false;
        FMsgNumber = api.NextMessage();
        api.RegistryAdd(this, handle);
    } catch (...) {
        // Not registered, so no close would ever find it: it is closed here.
        FHandle = kInvalidSocket;
        api.CloseSocket(handle);
        throw;
    }
}

// With FLastError 5 and operation "Bind", the text starts with Error #5 in "Bind": and ends with
// the api's text for that code.
void TLcWinSocket::Report(const std::string& operation, bool raise)
{
    std::string text = "Error #" + std::to_string(FLastError) + " in \"" + operation +
                       "\": " + LcSocketApi().ErrorText(FLastError);
    if (LcLogSocket) {
        std::string prefix;
        if (!FPeerAddr.empty())
            prefix = FPeerAddr + ":" + FPeerPort + " > ";
        Log(prefix + text, "SOCK");
    }
    if (raise)
        throw ELcSocketError(text);
}

// Takes the code from the api's last error, so it must run right after the failing call.
void TLcWinSocket::RaiseLastError(const std::string& operation)
{
    FLastError = LcSocketApi().LastError();
    Report(operation, true);
}

// The int is passed by address; boolean options are switched on with -1, which is nonzero.
void TLcWinSocket::SetOptOrRaise(int level, int name, int value, const char* what)
{
    if (LcSocketApi().SetOpt(FHandle, level, name, &value, sizeof(value)) == kSocketError)
        RaiseLastError(what);
}

// Zero linger; the result is ignored, so a failure here does not stop setup.
void TLcWinSocket::SetLingerOff()
{
    TLinger linger{0, 0};
    LcSocketApi().SetOpt(FHandle, kSolSocket, kSoLinger, &linger, sizeof(linger));
}

// FMaxSendSize becomes the system send buffer, capped at kLcSockMaxSendSize; an unexpected option
// length or a non-positive value falls back to the cap.
void TLcWinSocket::ReadCountFromSend()
{
    int value = 0;
    int length = sizeof(value);
    if (LcSocketApi().GetOpt(FHandle, kSolSocket, kSoSndBuf, &value, &length) == kSocketError)
        RaiseLastError("getsockopt(SOL_SOCKET, SO_SNDBUF)");
    if (length != static_cast<int>(sizeof(value)) || value <= 0)
        FMaxSendSize = kLcSockMaxSendSize;
    else
        FMaxSendSize = std::min(value, kLcSockMaxSendSize);
}

// An Exception from resolving is rethrown as a socket error with the context prefix, and a nonzero
// result is taken as the error code. The buffers are emptied before a new handle exists, and the
// address family comes from the resolved address.
void TLcWinSocket::ResolveAndCreate(const char* resolveContext, const char* resolveOperation,
                                    const char* socketOperation)
{
    TLcSocketApi& api = LcSocketApi();
    int resolved = 0;
    try {
        resolved = api.SetVarSin(FSockAddr, FAddr, FPort, FProtoNumber, FSocketType);
    } catch (const Exception& e) {
        throw ELcSocketError(resolveContext + e.Message());
    }
    if (resolved != 0) {
        FLastError = resolved;
        Report(resolveOperation, true);
    }
    EmptyBuffers();
    TSocket handle = api.Socket(FSockAddr.Addr.sa_family, FSocketType, FProtoNumber);
    if (handle == kInvalidSocket)
        RaiseLastError(socketOperation);
    TakeHandle(handle);
}

// The timeouts are multiplied by 1000 for the option, so 5 becomes 5000; zero or a negative value
// leaves the system default.
void TLcWinSocket::SetApiTimeoutOptions()
{
    if (FReceiveTimeout > 0)
        SetOptOrRaise(kSolSocket, kSoRcvTimeo, FReceiveTimeout * 1000, "Error setting socket receive timeout");
    if (FSendTimeout > 0)
        SetOptOrRaise(kSolSocket, kSoSndTimeo, FSendTimeout * 1000, "Error setting socket send timeout");
}

// ---- settings ----

void TLcWinSocket::SetAddr(const std::string& Value)
{
    // Addresses and ports can change only while closed, because they are resolved when the handle
    // is created.
    if (FState != kSockClosed)
        throw ELcSocketError("Cannot change Addr if not closed");
    FAddr = Trimmed(Value);
}

void TLcWinSocket::SetPort(const std::string& Value)
{
    if (FState != kSockClosed)
        throw ELcSocketError("Cannot change Port if not closed");
    FPort = Trimmed(Value);
}

void TLcWinSocket::SetLocalAddr(const std::string& Value)
{
    if (FState != kSockClosed)
        throw ELcSocketError("Cannot change LocalAddr if not closed");
    // Empty or blank input restores the wildcard address that Connect treats as no local bind.
    FLocalAddr = Trimmed(Value).empty() ? "0.0.0.0" : Trimmed(Value);
}

void TLcWinSocket::SetLocalPort(const std::string& Value)
{
    if (FState != kSockClosed)
        throw ELcSocketError("Cannot change LocalPort if not closed");
    FLocalPort = Trimmed(Value).empty() ? "0" : Trimmed(Value);
}

// Value 1 selects the udp protocol and socket type; any other value selects tcp.
void TLcWinSocket::SetProto(int Value)
{
    FProto = Value;
    if (Value == 1) {
        FProtoName = "udp";
        FProtoNumber = 17;
        FSocketType = 2;
    } else {
        FProtoName = "tcp";
        FProtoNumber = 6;
        FSocketType = 1;
    }
}

// ---- listening and accepting ----

void TLcWinSocket::Listen()
{
    // The api is loaded before any socket call; the peer fields are cleared so that error prefixes
    // do not show an earlier peer.
    TLcSocketApi& api = LcSocketApi();
    api.Load();
    FPeerAddr.clear();
    FPeerPort.clear();
    if (FPort.empty()) {
        FLastError = kWsaEInval;
        throw ELcSocketError("listen: port not assigned");
    }
    if (FAddr.empty()) {
        FLastError = kWsaEInval;
        throw ELcSocketError("listen: address not assigned");
    }
    // An address that cannot be resolved is an error, not a wildcard listener.
    ResolveAndCreate("listen: ", "listen (WSocket_SetVarSin)", "socket");
    // Only UDP listeners take the reuse option, and only when FReuseAddr asks for it.
    if (IsUdp() && FReuseAddr)
        SetOptOrRaise(kSolSocket, kSoReuseAddr, -1, "setsockopt(SO_REUSEADDR)");
    if (api.Bind(FHandle, FSockAddr, kSockAddrSize) == kSocketError)
        RaiseLastError("Bind");
    ChangeState(kSockBound);
    if (IsUdp()) {
        if (FMultiCast) {
            // The membership request holds the group address first, then the local interface
            // address.
            uint32_t request[2];
            request[0] = api.ResolveHost(FMultiCastAddr);
            request[1] = api.ResolveHost(FAddr);
            if (api.SetOpt(FHandle, kIpProtoIp, kIpAddMembership, request, sizeof(request)) ==
                kSocketError)
                RaiseLastError("setsockopt(IP MULTICAST)");
        }
        // A UDP listener asks for every event, including read and write.
        if (api.AsyncSelect(FHandle, FWindow, FMsgNumber, kMaskUdpListen) == kSocketError)
            RaiseLastError("StartingListen");
        ChangeState(kSockListening);
        if (FHandle != kInvalidSocket)
            ChangeState(kSockConnected);
        return;
    }
    // TCP options are set before listen, so accepted sessions are created with them in place.
    SetOptOrRaise(kIpProtoTcp, kTcpNoDelay, -1, "SetSockOpt(TC_NODELAY)");
    SetOptOrRaise(kSolSocket, kSoKeepAlive, -1, "SetSockOpt(SO_KEEPALIVE)");
    SetApiTimeoutOptions();
    SetOptOrRaise(kSolSocket, kSoRcvBuf, kLcSockRcvBufSize, "SetSockOpt(SO_RECVBUF)");
    SetOptOrRaise(kSolSocket, kSoSndBuf, kLcSockSndBufSize, "SetSockOpt(SO_SNDBUF)");
    SetLingerOff();
    if (api.AsyncSelect(FHandle, FWindow, FMsgNumber, kMaskTcpListen) == kSocketError)
        RaiseLastError("StartingListen");
    if (api.Listen(FHandle, kLcListenBacklog) == kSocketError)
        RaiseLastError("Listen");
    ChangeState(kSockListening);
}

// Accepts into the listener's FSockAddr; the new object only holds the handle as pending until
// StartNewSocket takes it over. Returns null when accept fails.
TLcSocketBase* TLcWinSocket::GetNewSocket()
{
    int length = kSockAddrSize;
    TSocket handle = LcSocketApi().Accept(FHandle, &FSockAddr, &length);
    if (handle == kInvalidSocket)
        return nullptr;
    auto* socket = static_cast<TLcWinSocket*>(Create());
    socket->FPendingHandle = handle;
    return socket;
}

void TLcWinSocket::StartNewSocket()
{
    // Zero and the invalid value both mean that nothing is pending.
    if (FPendingHandle == 0 || FPendingHandle == kInvalidSocket) {
        FLastError = kWsaEInval;
        Report("StartNewSocket", true);
    }
    TSocket handle = FPendingHandle;
    // The pending field is cleared first: if TakeHandle fails it closes the handle itself, and the
    // destructor must not close it again.
    FPendingHandle = kInvalidSocket;
    TakeHandle(handle);
    ReadCountFromSend();
    SetLingerOff();
    // Set directly without calling the change handler; the first read or write event moves the
    // session to connected.
    FState = kSockConnecting;  // no event
    if (LcSocketApi().AsyncSelect(FHandle, FWindow, FMsgNumber, kMaskAccepted) == kSocketError)
        RaiseLastError("StartingNewSocket");
}

void TLcWinSocket::Connect()
{
    TLcSocketApi& api = LcSocketApi();
    api.Load();
    FPeerAddr.clear();
    FPeerPort.clear();
    // The state change to opened below runs a handler that may set another state, which the check
    // after it turns into an error.
    ChangeState(kSockClosed);
    if (FPort.empty())
        throw ELcSocketError("Connect: No Port Specified");
    if (FAddr.empty())
        throw ELcSocketError("Connect: No IP Address Specified");
    ResolveAndCreate("connect: ", "Connect (WSocket_SetVarSin)", "Connect (socket)");
    ChangeState(kSockOpened);
    if (FState != kSockOpened) {
        FLastError = kWsaEInval;
        Report("Connect (Invalid operation in OnChangeState)", true);
    }
    // UDP always binds locally; TCP binds only when a local port other than "0", or an address
    // other than the wildcard, was given.
    if (IsUdp()) {
        LocalBind();
        SetDatagramClientOptions();
    } else {
        SetOptOrRaise(kSolSocket, kSoReuseAddr, -1, "setsockopt(SO_REUSEADDR)");
        SetOptOrRaise(kIpProtoTcp, kTcpNoDelay, -1, "setsockopt(IPPROTO_TCP, TCP_NODELAY)");
        SetOptOrRaise(kSolSocket, kSoKeepAlive, -1, "setsockopt(SO_KEEPALIVE)");
        SetApiTimeoutOptions();
        SetOptOrRaise(kSolSocket, kSoRcvBuf, kLcSockRcvBufSize, "setsockopt(SOL_SOCKET, SO_RCVBUF)");
        SetOptOrRaise(kSolSocket, kSoSndBuf, kLcSockSndBufSize, "setsockopt(SOL_SOCKET, SO_SNDBUF)");
        ReadCountFromSend();
        SetLingerOff();
        if ((!FLocalPort.empty() && FLocalPort != "0") || FLocalAddr != "0.0.0.0")
            LocalBind();
    }
    // The actual connect is deferred to the start-connect message, which runs from the event loop.
    PostSelf(kSockEvStartConnect);
}

// Reads the bound address back, so a local port of "0" is replaced by the port number the system
// chose.
void TLcWinSocket::LocalBind()
{
    TLcSocketApi& api = LcSocketApi();
    TSockAddrBuffer local{};
    const std::string port = FLocalPort.empty() ? "0" : FLocalPort;
    int resolved = 0;
    try {
        resolved = api.SetVarSin(local, FLocalAddr, port, FProtoNumber, FSocketType);
    } catch (const Exception& e) {
        throw ELcSocketError("connect: " + e.Message());
    }
    if (resolved != 0) {
        FLastError = resolved;
        throw ELcSocketError("winsock.bind failed, error #" + std::to_string(resolved));
    }
    if (api.Bind(FHandle, local, kSockAddrSize) == kSocketError) {
        FLastError = api.LastError();
        throw ELcSocketError("winsock.bind failed, error #" + std::to_string(FLastError));
    }
    int length = kSockAddrSize;
    if (api.GetSockName(FHandle, &local, &length) == kSocketError) {
        FLastError = api.LastError();
        throw ELcSocketError("winsock.getsockname failed, error #" + std::to_string(FLastError));
    }
    FLocalPortNumber = api.AddrPort(local);
    FLocalPort = std::to_string(FLocalPortNumber);
    ChangeState(kSockBound);
}

void TLcWinSocket::SetDatagramClientOptions()
{
    TLcSocketApi& api = LcSocketApi();
    if (FMultiCast) {
        // A TTL of 1 is left to the system; an interface is set only when a local address was
        // given.
        if (FMultiCastTTL != 1) {
            const int ttl = FMultiCastTTL;
            if (api.SetOpt(FHandle, kIpProtoIp, kIpMulticastTtl, &ttl, sizeof ttl) == kSocketError)
                RaiseLastError("setsockopt(IP_MULTICAST_TTL)");
        }
        if (FLocalAddr != "0.0.0.0") {
            const uint32_t iface = api.ResolveHost(FLocalAddr);
            if (api.SetOpt(FHandle, kIpProtoIp, kIpMulticastIf, &iface, sizeof iface) == kSocketError)
                RaiseLastError("setsockopt(IP_MULTICAST_IF)");
        }
    }
    // Broadcast is switched on only for these two literal targets.
    if (FAddr == "255.255.255.255" || FAddr == "ffff::1")
        SetOptOrRaise(kSolSocket, kSoBroadcast, -1, "setsockopt(SO_BROADCAST)");
}

// ---- closing and release ----

int TLcWinSocket::PendingCount()
{
    unsigned long count = 0;
    TLcSocketApi& api = LcSocketApi();
    if (api.PendingCount(FHandle, &count) == kSocketError) {
        int error = api.LastError();
        if (error == kWsaEWouldBlock || error == 0)
            return 0;
        FLastError = error;
        if (LcLogSocket)
            Report("GetRcvdCount", false);
        return -1;
    }
    return static_cast<int>(count);
}

// Reads while data is pending, up to kCloseReadLimitBytes in all. For example, with 100 bytes kept
// and 50 pending, it asks for 50 unless the limit leaves less. The buffer is trimmed back to what
// Recv returned, and a short read ends the loop.
void TLcWinSocket::ReadPendingIntoCloseData()
{
    TLcSocketApi& api = LcSocketApi();
    while (FCloseData.size() < kCloseReadLimitBytes) {
        const int count = PendingCount();
        if (count <= 0)
            return;
        const size_t kept = FCloseData.size();
        const int asked = static_cast<int>(std::min(static_cast<size_t>(count), kCloseReadLimitBytes - kept));
        FCloseData.resize(kept + static_cast<size_t>(asked));
        const int got = api.Recv(FHandle, FCloseData.data() + kept, asked);
        FCloseData.resize(kept + static_cast<size_t>(std::max(got, 0)));
        if (got < asked)
            return;
    }
}

void TLcWinSocket::InternalClose(bool abort)
{
    if (FHandle == kInvalidSocket)
        return;
    TLcSocketApi& api = LcSocketApi();
    // A false result means the object is not registered, so the handle is left alone.
    if (!api.RegistryRemove(this))
        return;
    // From here on the handle is this close's to close, whatever fails on the way: once out of
    // the registry no later close would find it.
    std::exception_ptr failure;
    try {
        // Stops events for the handle before it is drained.
        if (FWindow)
            api.AsyncSelect(FHandle, FWindow, 0, 0);
        EmptyBuffers();
        FCanRead = false;
        FCloseData.clear();
        ReadPendingIntoCloseData();
        // On abort a linger of zero time is set before shutdown.
        if (abort) {
            TLinger linger{1, 0};
            api.SetOpt(FHandle, kSolSocket, kSoLinger, &linger, sizeof(linger));
        }
        // Reads are interleaved with each shutdown step, so data that arrives before each step is
        // kept in FCloseData.
        api.Shutdown(FHandle, kSdSend);
        ReadPendingIntoCloseData();
        api.Shutdown(FHandle, kSdReceive);
        ReadPendingIntoCloseData();
    } catch (...) {
        failure = std::current_exception();
    }
    // The handle is closed and the state set even after a failure, which is rethrown only then.
    api.CloseSocket(FHandle);
    FHandle = kInvalidSocket;
    ChangeState(kSockClosed);
    if (failure)
        std::rethrow_exception(failure);
}

void TLcWinSocket::Close()
{
    // The frame holds back a Release that a state handler asks for during the close until the
    // close has finished.
    TEventFrame frame(*this, false);
    InternalClose(false);
}

void TLcWinSocket::Abort()
{
    TEventFrame frame(*this, false);
    InternalClose(true);
}

void TLcWinSocket::Release()
{
    // A release asked for while this one aborts (a state handler, say) must not free twice.
    if (FReleasing)
        return;
    // Inside a frame the release waits for LeaveFrame of the outermost frame.
    if (FDepth > 0) {
        FReleaseRequested = true;
        return;
    }
    FReleasing = true;
    FReleaseRequested = false;
    ++FDepth;  // the frame of the release itself; it ends with the object
    RunAtBoundary(kLogError, "Release: Abort", [this] {
        if (FHandle != kInvalidSocket)
            InternalClose(true);
    });
    FSentSome = false;
    FCanWrite = false;
    FCanRead = false;
    delete this;
}

// ---- events ----

void TLcWinSocket::WMAsyncSelect(int Event, int Error)
{
    int code;
    switch (Event) {
    case kFdConnect: code = kSockMsgConnect; break;
    case kFdClose: code = kSockMsgClose; break;
    case kFdRead: code = kSockMsgRead; break;
    case kFdWrite: code = kSockMsgWrite; break;
    case kFdAccept: code = kSockMsgAccept; break;
    case kSockEvStartConnect: code = kSockMsgStartConnect; break;
    case kSockEvCheckRead: code = kSockMsgCheckRead; break;
    case kSockEvCheckWrite: code = kSockMsgCheckWrite; break;
    case kSockEvCloseRequest: code = kSockMsgCloseRequest; break;
    default: return;
    }
    PostSocketMessage(code, Error);
}

void TLcWinSocket::HandleBgException(Exception& E)
{
    // The handler may clear mayClose to keep the socket open.
    bool mayClose = true;
    RunAtBoundary(kLogError, "TLcWinSocket.OnBgException", [&] { TriggerBgException(E, mayClose); });
    if (!mayClose)
        return;
    // The dispatcher runs on the message thread for a multi-threaded socket: the abort goes
    // to the socket's own queue, where its other handlers run.
    if (FMultiThreaded && FThread) {
        PostSocketMessage(kSockMsgCloseRequest, 0);
        return;
    }
    RunAtBoundary(kLogError, "TLcWinSocket.Abort", [this] { Abort(); });
}

// Must be called inside a catch handler: it rethrows the current exception and turns a
// std::exception into an Exception. Exceptions of other types propagate.
void TLcWinSocket::SelectBgException()
{
    try {
        throw;
    } catch (Exception& e) {
        HandleBgException(e);
    } catch (const std::exception& e) {
        Exception error(e.what());
        HandleBgException(error);
    }
}

// FCanRead stays set until ReceiveStr takes the data, so the check-read posted below can call the
// read handler again.
void TLcWinSocket::HandleRead()
{
    FCanRead = true;
    if (FState == kSockConnected) {
        TriggerDataReceived();
        // A UDP reply target lasts only for the handler, so later sends go to the configured
        // address.
        if (IsUdp())
            FFromLen = 0;
        if (FSentSome) {
            FSentSome = false;
            PostSelf(kSockEvCheckWrite);
        }
    } else if (FState == kSockConnecting) {
        ChangeState(kSockConnected);
        PostSelf(kSockEvCheckRead);
    }
}

// Closes only when the peer has already closed, the handler gave no new text, everything has been
// sent and the handle is still open. It returns true in that case, so the caller touches nothing
// more.
bool TLcWinSocket::DataSentEvent()
{
    const uint64_t given = FTextsGiven;
    TriggerDataSent();
    if (!FPeerClosed || FTextsGiven != given || !FAllSent || FHandle == kInvalidSocket)
        return false;
    InternalClose(false);
    return true;
}

void TLcWinSocket::HandlePeerClose()
{
    // UDP sockets, and sockets neither connected nor connecting, simply close.
    if (IsUdp() || (FState != kSockConnected && FState != kSockConnecting)) {
        InternalClose(false);
        return;
    }
    if (FState == kSockConnecting)
        ChangeState(kSockConnected);  // closed before its first write event: connected all the same
    if (FPeerClosed || FHandle == kInvalidSocket)
        return;
    FPeerClosed = true;
    // The read handler may close the socket, so the handle is checked again afterwards.
    if (PendingCount() > 0)
        HandleRead();  // what came before the close is handed on
    if (FHandle == kInvalidSocket)
        return;
    if (!FAllSent)
        TryToSend();  // goes on at the next write event; fails when the peer is gone entirely
    else
        DataSentEvent();
}

// When everything has been sent the data-sent handler runs. Otherwise sending continues, and any
// progress posts another check-write so the next chunk goes out from a fresh message.
void TLcWinSocket::HandleWrite()
{
    FCanWrite = true;
    if (FState == kSockConnected) {
        if (FAllSent) {
            if (DataSentEvent())
                return;
        } else {
            TryToSend();
        }
        if (FSentSome) {
            FSentSome = false;
            PostSelf(kSockEvCheckWrite);
        } else if (FCanRead) {
            PostSelf(kSockEvCheckRead);
        }
    } else if (FState == kSockConnecting) {
        ChangeState(kSockConnected);
        FSentSome = false;
        PostSelf(kSockEvCheckWrite);
    }
}

// Returns true when the event carried an error, which is reported quietly and, if abort is set,
// closes the socket.
bool TLcWinSocket::EventFailed(int error, const char* operation, bool abort)
{
    if (error == 0)
        return false;
    FLastError = error;
    Report(operation, false);
    if (abort)
        InternalClose(true);
    return true;
}

void TLcWinSocket::DoMessage(int Code, int Error)
{
    switch (Code) {
    case kSockMsgConnect: {
        TEventFrame frame(*this, true);
        if (Error != 0) {
            FLastError = Error;
            // Quiet covers refused or timed-out connects while LcLogRefusedSockets is false; the
            // socket is closed either way.
            bool quiet = (Error == kWsaEConnRefused || Error == kWsaETimedOut) && !LcLogRefusedSockets;
            if (!quiet)
                Report("FD_CONNECT", false);
            InternalClose(true);
        }
        return;
    }
    case kSockMsgClose: {
        TEventFrame frame(*this, true);
        if (Error != 0) {
            FLastError = Error;
            if (!(Error == kWsaEConnAborted && !LcLogRefusedSockets))
                Report("FD_CLOSE", false);
            InternalClose(true);
        } else {
            HandlePeerClose();
        }
        return;
    }
    case kSockMsgRead: {
        TEventFrame frame(*this, false);
        if (!EventFailed(Error, "FD_READ", true))
            HandleRead();
        return;
    }
    case kSockMsgWrite: {
        TEventFrame frame(*this, true);
        if (!EventFailed(Error, "FD_WRITE", true))
            HandleWrite();
        return;
    }
    case kSockMsgAccept: {
        TEventFrame frame(*this, true);
        if (!EventFailed(Error, "FD_ACCEPT", false))
            TriggerSessionAvailable();
        return;
    }
    case kSockMsgStartConnect: {
        TEventFrame frame(*this, true);
        TLcSocketApi& api = LcSocketApi();
        // From here the handle gets the events of the connecting side.
        if (api.AsyncSelect(FHandle, FWindow, FMsgNumber, kMaskConnectSide) == kSocketError) {
            FLastError = api.LastError();
            Report("StartingConnect", false);
            InternalClose(true);
            return;
        }
        if (IsUdp()) {
            ChangeState(kSockConnecting);
            return;
        }
        if (api.Connect(FHandle, FSockAddr, api.AddrSize(FSockAddr)) == kSocketError) {
            int error = api.LastError();
            // Would-block is the normal result of a nonblocking connect; its completion arrives as
            // a later event.
            if (error != kWsaEWouldBlock) {
                FLastError = error;
                Report("Connect", false);
                InternalClose(true);
                return;
            }
        }
        ChangeState(kSockConnecting);
        return;
    }
    case kSockMsgCheckRead: {
        // Runs the read handler again only if unread data is still flagged, so a stale post does
        // nothing.
        if (FCanRead)
            DoMessage(kSockMsgRead, 0);
        return;
    }
    case kSockMsgCheckWrite: {
        if (FCanWrite)
            DoMessage(kSockMsgWrite, 0);
        return;
    }
    case kSockMsgCloseRequest: {
        TEventFrame frame(*this, false);
        InternalClose(true);
        return;
    }
    default:
        throw ELcSocketError("TLcWinSocket.DoMessage: Unknown message code #" + std::to_string(Code));
    }
}

// ---- reading and sending ----

int TLcWinSocket::ReceiveStr(std::string& Text)
{
    Text.clear();
    if (!FCanRead) {
        if (FCloseData.empty())
            return 0;
        Text.swap(FCloseData);
        return static_cast<int>(Text.size());
    }
    FCanRead = false;
    int count = PendingCount();
    if (count == 0)
        return 0;
    if (count < 0) {
        Report("ReceiveStr: GetRcvdCount<0", false);
        return 0;
    }
    Text.resize(static_cast<size_t>(count));
    TLcSocketApi& api = LcSocketApi();
    int got;
    if (IsUdp()) {
        FFromLen = kSockAddrSize;
        got = api.RecvFrom(FHandle, Text.data(), count, &FFrom, &FFromLen);
    } else {
        got = api.Recv(FHandle, Text.data(), count);
    }
    if (got < 0) {
        Text.clear();
        FLastError = api.LastError();
        Report("ReceiveStr: Receive() returned " + std::to_string(got) + " instead of " +
                   std::to_string(count) + " bytes",
               false);
        return got;
    }
    Text.resize(static_cast<size_t>(got));
    if (got > 0)
        TriggerDataIn(got);
    return got;
}

// UDP sends at once to the last sender, or else to the configured address, and returns the full
// length even on a short send. TCP moves the text into the block when idle, appends it to the
// queue otherwise, and sends now only if writable and not already inside TryToSend.
int TLcWinSocket::SendStr(std::string Text)
{
    if (IsUdp()) {
        TLcSocketApi& api = LcSocketApi();
        const TSockAddrBuffer& to = FFromLen > 0 ? FFrom : FSockAddr;
        int toLength = FFromLen > 0 ? FFromLen : api.AddrSize(FSockAddr);
        int sent = api.SendTo(FHandle, Text.data(), static_cast<int>(Text.size()), to, toLength);
        if (sent > 0)
            TriggerDataOut(sent);
        if (sent < static_cast<int>(Text.size())) {
            FLastError = api.LastError();
            Report("SendStr", false);
        }
        return static_cast<int>(Text.size());
    }
    const int length = static_cast<int>(Text.size());
    if (!Text.empty()) {
        ++FTextsGiven;
        if (FAllSent) {
            FSendBlock = std::move(Text);  // a large answer is not copied again
            FSendPos = 0;
        } else {
            FSendQueue += Text;
        }
        FAllSent = false;
    }
    if (FCanWrite && !FAllSent && !FSending) {
        TEventFrame frame(*this, true);
        TryToSend();
    }
    return length;
}

// Queues like SendStr but sends nothing; the next write event or SendStr sends it.
int TLcWinSocket::BuffStr(const std::string& Text)
{
    if (IsUdp())
        return SendStr(Text);
    if (!Text.empty()) {
        ++FTextsGiven;
        if (FAllSent) {
            FSendBlock = Text;
            FSendPos = 0;
        } else {
            FSendQueue += Text;
        }
        FAllSent = false;
    }
    return static_cast<int>(Text.size());
}

void TLcWinSocket::TryToSend()
{
    TLcSocketApi& api = LcSocketApi();
    FSending = true;
    // The queue becomes the block once the block is used up; an empty block after the swap means
    // everything has been sent.
    while (!FAllSent && FHandle != kInvalidSocket) {
        if (FSendPos >= FSendBlock.size()) {
            FSendBlock.swap(FSendQueue);
            FSendQueue.clear();
            FSendPos = 0;
        }
        if (FSendBlock.empty()) {
            FAllSent = true;
            break;
        }
        // What waits behind the block goes out in the same call when both fit in one: a
        // buffered head and its body leave in one send.
        if (!FSendQueue.empty() &&
            FSendBlock.size() - FSendPos + FSendQueue.size() <= static_cast<size_t>(FMaxSendSize)) {
            FSendBlock.erase(0, FSendPos);
            FSendPos = 0;
            FSendBlock += FSendQueue;
            FSendQueue.clear();
        }
        // The request is capped at FMaxSendSize. For example, with a 1000-byte block at position
        // 600, a 200-byte queue and a cap of 8192, the 400 remaining plus 200 fit, so 600 bytes go
        // out in one call.
        int asked = static_cast<int>(std::min<size_t>(static_cast<size_t>(FMaxSendSize),
                                                      FSendBlock.size() - FSendPos));
        // The last error is cleared first, so a zero-byte send without an error code does not keep
        // a stale one.
        api.SetLastError(0);
        int sent = api.Send(FHandle, FSendBlock.data() + FSendPos, asked);
        if (sent > 0) {
            FSentSome = true;
            FSendPos += static_cast<size_t>(sent);
            TriggerDataOut(sent);
            // Part of the bytes or all of them: either way the system may take more.
            continue;
        }
        FSentSome = false;
        // Writes stop until the next write event sets FCanWrite again.
        FCanWrite = false;
        FLastError = api.LastError();
        if (FLastError != kWsaEWouldBlock) {
            Report("TryToSend " + std::to_string(asked) + ", sent " + std::to_string(sent), false);
            if (FPeerClosed)
                PostSelf(kSockEvCloseRequest);  // no close event is to come: the peer is gone
        }
        break;
    }
    FSending = false;
}

// ---- addresses ----

std::string TLcWinSocket::GetPeerAddr()
{
    TLcSocketApi& api = LcSocketApi();
    if (IsUdp()) {
        FPeerAddr = api.AddrText(FFromLen > 0 ? FFrom : FSockAddr);
        return FPeerAddr;
    }
    if (FState != kSockConnected)
        return "0.0.0.0";
    TSockAddrBuffer addr{};
    int length = kSockAddrSize;
    if (api.GetPeerName(FHandle, &addr, &length) == kSocketError) {
        FLastError = api.LastError();
        Report("GetPeerAddr", false);
        return "0.0.0.0";
    }
    FPeerAddr = api.AddrText(addr);
    return FPeerAddr;
}

// Returns "error" when not connected or when the peer name cannot be read.
std::string TLcWinSocket::GetPeerPort()
{
    TLcSocketApi& api = LcSocketApi();
    if (IsUdp()) {
        FPeerPort = std::to_string(api.AddrPort(FFromLen > 0 ? FFrom : FSockAddr));
        return FPeerPort;
    }
    if (FState != kSockConnected)
        return "error";
    TSockAddrBuffer addr{};
    int length = kSockAddrSize;
    if (api.GetPeerName(FHandle, &addr, &length) == kSocketError) {
        FLastError = api.LastError();
        Report("GetPeerPort", false);
        return "error";
    }
    FPeerPort = std::to_string(api.AddrPort(addr));
    return FPeerPort;
}

// Asks the system only in the bound, connected or listening states, so a port of 0 resolved at
// bind shows the real value.
std::string TLcWinSocket::GetLocalAddr()
{
    if (FState != kSockBound && FState != kSockConnected && FState != kSockListening)
        return "0.0.0.0";
    TLcSocketApi& api = LcSocketApi();
    TSockAddrBuffer addr{};
    int length = kSockAddrSize;
    if (api.GetSockName(FHandle, &addr, &length) == kSocketError)
        return "0.0.0.0";
    return api.AddrText(addr);
}

std::string TLcWinSocket::GetLocalPort()
{
    if (FState != kSockBound && FState != kSockConnected && FState != kSockListening)
        return "error";
    TLcSocketApi& api = LcSocketApi();
    TSockAddrBuffer addr{};
    int length = kSockAddrSize;
    if (api.GetSockName(FHandle, &addr, &length) == kSocketError)
        return "error";
    return std::to_string(api.AddrPort(addr));
}

// Empty when no error is recorded; otherwise the code and the api's text for it.
std::string TLcWinSocket::GetLastErrorText()
{
    if (FLastError == 0)
        return std::string();
    return "#" + std::to_string(FLastError) + ": " + LcSocketApi().ErrorText(FLastError);
}
