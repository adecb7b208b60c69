/*
 * Runs the socket side of a server: a listener that accepts sockets, and one provider for each
 * accepted socket that runs either on the thread that raised the socket event or on its own job
 * queue. The listener's socket events start listening and make a new provider for each session.
 * Each new provider is tied to the listener through a shared TLcListenerLink, whose Listener
 * pointer and Silent flag are read only under the link's own lock, so a connection does not reach
 * a listener that has gone. Data events pass through ConnectionData or DatagramReceived to the
 * triggers, and the crypt plug-in transforms the bytes in Read and WriteBody. Closing runs
 * InternalDisconnect and then SocketClosed. SocketClosed frees a non-silent connection itself or
 * posts Stop to its client queue, and the destructors of the server and client queues finish what
 * their providers leave.
 */
#include "lectern/lc/server/lcSocketSrvProv.h"

#include "lectern/lc/conn/lcConn.h"
#include "lectern/lc/base/lcLog.h"
#include "lectern/lc/sockets/lcSockBaseSyn.h"
#include "lectern/lc/sockets/lcWinSocket.h"

#include "classlib/SyncObjs.h"


namespace {

// The node pool passed to the tBinList constructor of both lists that DoListen makes: accepted
// connections and client queues.
constexpr int kListNodePool = 128;

// RunJob tells these jobs apart by comparing the job's address with these members, so exactly
// these objects must be posted and must stay alive while any queue may still hold one.
class TLcSocketSrvProvUnit : public TObject {
public:
    TLcBaseMessage Init{"WSInit"};
    TLcBaseMessage ReInit{"WSReInit"};
    TLcBaseMessage CloseConn{"WSCloseConn"};
    TLcBaseMessage ClientInit{"Init"};
    TLcBaseMessage ReleaseSilent{"WSRelease_Silent"};
    TLcBaseMessage ReleaseNormal{"WSRelease_Normal"};
    TLcBaseMessage Stop{"WSStop"};
    TLcBaseMessage Forget{"forget"};

    CL_CLASS_NAME(TLcSocketSrvProvUnit)
};

// Made on first use by Messages or at unit start and reset at unit end; once it is reset, the
// provider destructor posts no Forget and KillJob no longer recognises Stop.
std::unique_ptr<TLcSocketSrvProvUnit> gUnit;

// Returns the message set and creates it on the first call.
TLcSocketSrvProvUnit& Messages()
{
    if (!gUnit)
        gUnit = std::make_unique<TLcSocketSrvProvUnit>();
    return *gUnit;
}

// The logs of what escapes an event handler ("EVENT") or the crypt plug-in ("PLUGIN"); a fault
// of ours or of the socket goes to kLogError.
constexpr TLogName kLogEvent{"EVENT"};
constexpr TLogName kLogPlugin{"PLUGIN"};

// Closes a socket, then releases it, each at the boundary under its own context.
void CloseAndRelease(TLcSocketBase* socket, const char* closeContext, const char* releaseContext)
{
    // Each step has its own boundary, so a Close that raises still lets Release run.
    RunAtBoundary(kLogError, closeContext, [socket] { socket->Close(); });
    RunAtBoundary(kLogError, releaseContext, [socket] { socket->Release(); });
}

// The address serves both as the key in the tBinLists and as the connection id handed to the crypt
// plug-in.
std::uintptr_t Key(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

// Runs one step of the crypt plug-in: a step that raises is logged under "PLUGIN" and counts
// as a lost connection.
template <typename Step>
int PluginStep(const char* context, Step step)
{
    // Starts as kLost, which is the value left when step raises before it assigns a result.
    int result = TLcCryptSteps::kLost;
    RunAtBoundary(kLogPlugin, context, [&] { result = step(); });
    return result;
}

}  // namespace

// Makes the message set ahead of any queue's use; Finalize frees it.
void InitializeLcSocketSrvProv() { Messages(); }
void FinalizeLcSocketSrvProv() { gUnit.reset(); }

// ---- the provider ----

// The room of the datagram buffer: the largest datagram the socket hands out at once.
constexpr size_t kDatagramRoom = 64240;

// Reserves the datagram buffer once, so later datagram reads of up to this size need no
// reallocation.
TLcSocketServerProvider::TLcSocketServerProvider() { FDatagram.reserve(kDatagramRoom); }

// Sets Closing and Silent first, so the socket events raised by the teardown are skipped by
// CanWork and the close fires no silent-guarded triggers. A listener then cuts its link, and each
// queue is sent a high-priority Forget, so the queue drops its pointer to this provider instead of
// using it later.
TLcSocketServerProvider::~TLcSocketServerProvider()
{
    RunAtBoundary(kLogError, "TLcSocketServerProvider.Destroy", [this] {
        {
            TLockGuard lock(*this);
            SetClosing(true);
            SetSilent(true);
        }
        if (FIsListener && FLink) {
            // Cut the link first: no connection or client queue reaches this listener again.
            std::lock_guard<std::recursive_mutex> guard(FLink->Lock);
            FLink->Listener = nullptr;
            FLink->Silent = true;
        }
        if (FSocket)
            InternalDisconnect();
        // A client connection whose SocketClosed never fired TriggerClientDisconnect fires it
        // here, unless the listener has gone silent.
        if (FIsClientConnection && FLink && !ParentSilent() && !FClientDisconnectFired)
            TriggerClientDisconnect();
        FLink.reset();
        FreeLists();
        if (gUnit) {
            if (FClientThread)
                TLcThread::PostJob(FClientThread, &gUnit->Forget, true);
            if (FServerThread)
                TLcThread::PostJob(FServerThread, &gUnit->Forget, true);
        }
    });
}

// Reads one flag of the base class under the provider's lock, for example
// GetFlag(&TLcConnectionProvider::Closing).
bool TLcSocketServerProvider::GetFlag(bool (TLcConnectionProvider::*getter)() const)
{
    TLockGuard lock(*this);
    return (this->*getter)();
}

// A provider with no link (a listener before DoListen, or a connection whose link was dropped)
// counts as not silent.
bool TLcSocketServerProvider::ParentSilent()
{
    if (!FLink)
        return false;
    std::lock_guard<std::recursive_mutex> guard(FLink->Lock);
    return FLink->Silent;
}

// Null for a listener, and also once the listener's destructor has cleared the link's Listener.
TLcSocketServerProvider* TLcSocketServerProvider::GetParent()
{
    if (!FIsClientConnection || !FLink)
        return nullptr;
    std::lock_guard<std::recursive_mutex> guard(FLink->Lock);
    return FLink->Listener;
}

// The gate of every socket event and of Read and WriteBody. It fails while closing, when the state
// is outside 1 to 3, when there is no socket, or for a client connection whose listener is silent
// or has left the link.
bool TLcSocketServerProvider::CanWork()
{
    uint8_t state = GetState();
    if (GetFlag(&TLcConnectionProvider::Closing) || state < 1 || state > 3 || !FSocket)
        return false;
    if (FIsClientConnection && (!FLink || ParentSilent()))
        return false;
    return true;
}

// Gives 0 once FreeLists has run, and the same holds for ClientThreadCount.
int TLcSocketServerProvider::AcceptedCount()
{
    TLockGuard lock(*this);
    return FAccepted ? FAccepted->Count() : 0;
}

int TLcSocketServerProvider::ClientThreadCount()
{
    TLockGuard lock(*this);
    return FClientThreads ? FClientThreads->Count() : 0;
}

// After this, AddAccepted and AddClientThread return false, which is how a listener that is
// closing or was never started refuses new connections.
void TLcSocketServerProvider::FreeLists()
{
    TLockGuard lock(*this);
    FAccepted.reset();
    FClientThreads.reset();
}

// Returns false when the list is gone; ConnectionData then closes the connection instead of
// serving it.
bool TLcSocketServerProvider::AddAccepted(TLcSocketServerProvider* connection)
{
    TLockGuard lock(*this);
    if (!FAccepted)
        return false;
    FAccepted->Insert(Key(connection), 1);
    return true;
}

// Removing a connection that is not listed does nothing, so SocketClosed may call this for any
// connection.
void TLcSocketServerProvider::RemoveAccepted(TLcSocketServerProvider* connection)
{
    TLockGuard lock(*this);
    if (FAccepted && FAccepted->Find(Key(connection)) != 0)
        FAccepted->Remove(Key(connection));
}

// Returns false when the listener's lists are gone; SockSessionAvailable then tells the new queue
// to release itself.
bool TLcSocketServerProvider::AddClientThread(TLcSocketClientThread* thread)
{
    TLockGuard lock(*this);
    if (!FClientThreads)
        return false;
    FClientThreads->Insert(Key(thread), 1);
    return true;
}

void TLcSocketServerProvider::RemoveClientThread(TLcSocketClientThread* thread)
{
    TLockGuard lock(*this);
    if (FClientThreads && FClientThreads->Find(Key(thread)) != 0)
        FClientThreads->Remove(Key(thread));
}

// Silences the socket before releasing it, so the release raises no event into a provider that no
// longer holds it. A null socket is ignored.
void TLcSocketServerProvider::ReleaseSocket(TLcSocketBase* socket, const char* context)
{
    if (!socket)
        return;
    RunAtBoundary(kLogError, context, [socket] {
        socket->SetSilent(true);
        socket->Release();
    });
}

// Callers keep the pointer in a local and release the socket afterwards, so CanWork already fails
// for any event raised during the release.
void TLcSocketServerProvider::ForgetSocket()
{
    TLockGuard lock(*this);
    FSocket = nullptr;
}

// ---- listening ----

void TLcSocketServerProvider::Listen(bool Restarting)
{
    {
        // With a server queue, or when multi-threaded, the listen is posted as a job and DoListen
        // runs on that queue, which ServerQueue creates if needed. Otherwise DoListen runs here,
        // after the lock is left.
        TLockGuard lock(*this);
        if (FServerThread || MultiThreaded()) {
            ListenInServerThread(Restarting);
            return;
        }
    }
    DoListen(Restarting);
}

void TLcSocketServerProvider::ListenInServerThread(bool Restarting)
{
    // ReInit makes the queue call DoListen with restart true, which is passed on to the socket as
    // SetRestartRequested.
    TLcBaseMessage* message = Restarting ? &Messages().ReInit : &Messages().Init;
    TLockGuard lock(*this);
    // Refused only by a queue that ends with this provider's release, or by a closed pool.
    TLcThread::PostJob(ServerQueue(), message);
}

// Creates the queue on first need, and only for a multi-threaded listener. A client connection
// gets null here and uses its client queue instead.
TLcSocketServerThread* TLcSocketServerProvider::ServerQueue()
{
    TLockGuard lock(*this);
    if (!FServerThread && !FIsClientConnection && MultiThreaded())
        FServerThread = new TLcSocketServerThread(this);
    return FServerThread;
}

// Returns true for a null job. The client queue is used first, then the server queue; with
// neither, a single-threaded provider runs the job at once and a multi-threaded one reports false.
bool TLcSocketServerProvider::PostJob(TObject* job, bool highPriority)
{
    if (!job)
        return true;
    {
        // Under the lock: a queue that ends clears its place under it, so the queue posted to
        // is this provider's and alive (or finalized, and it refuses the job).
        TLockGuard lock(*this);
        if (TLcThread* queue = FClientThread ? static_cast<TLcThread*>(FClientThread) : ServerQueue())
            return TLcThread::PostJob(queue, job, highPriority);
    }
    return !MultiThreaded() && LcRunJobAtOnce(job);
}

TLcThread* TLcSocketServerProvider::ClientThread()
{
    TLockGuard lock(*this);
    return FClientThread;
}

TLcThread* TLcSocketServerProvider::ServerThread()
{
    TLockGuard lock(*this);
    return FServerThread;
}

// Returns at once while listening or connecting, and raises for any state other than closed.
// Otherwise it readies the flags and both lists, makes or reopens the link, trims the port, and
// opens a socket made by FSocketClass, binding its events to this provider.
void TLcSocketServerProvider::DoListen(bool restart)
{
    uint8_t state = GetState();
    if (state == kLcStateListening || state == kLcStateConnecting)
        return;
    if (state != kLcStateClosed)
        throw Exception("Can not start listener again. Connection in use.");
    if (FSocket) {
        TriggerError("Can not start listener. Connection in use.");
        return;
    }
    if (!FSocketClass)
        throw Exception("TLcSocketServerProvider -> SocketClass not assigned!");
    if (FProto == 1)
        FDatagram.clear();
    FIsListener = true;
    FListeningStarted = false;
    {
        TLockGuard lock(*this);
        SetClosing(false);
        SetSilent(false);
        // Lost stays true until Disconnect or CloseConn clears it, so an end of listening that
        // neither asked for is reported by TriggerListenLost in InternalDisconnect.
        SetLost(true);
        FAccepted = std::make_unique<tBinList>(kListNodePool);
        FClientThreads = std::make_unique<tBinList>(kListNodePool);
    }
    // The link is kept across restarts; reopening only clears its Silent flag below.
    if (!FLink) {
        FLink = std::make_shared<TLcListenerLink>();
        FLink->Listener = this;
    }
    {
        std::lock_guard<std::recursive_mutex> guard(FLink->Lock);
        FLink->Silent = false;
    }
    std::string port = Port();
    // Characters at or below the space are trimmed from both ends, so " 80\n" becomes "80"; a port
    // left empty is reported and listening does not start.
    while (!port.empty() && static_cast<unsigned char>(port.back()) <= ' ')
        port.pop_back();
    while (!port.empty() && static_cast<unsigned char>(port.front()) <= ' ')
        port.erase(0, 1);
    if (port.empty()) {
        TriggerError("Port undefined.");
        return;
    }
    // The state is connecting while the socket is set up, so a nested DoListen in this window
    // returns at once.
    FState = kLcStateConnecting;
    TLcSocketBase* socket = nullptr;
    try {
        socket = FSocketClass();
        FSocket = socket;
        socket->SetRestartRequested(restart);
        socket->SetThread(FServerThread);
        if (FTimeoutsOfAPI)
            socket->SetApiTimeouts(FTimeoutsOfAPI->ReceiveTimeout, FTimeoutsOfAPI->SendTimeout);
        socket->SetProto(FProto);
        // Only with protocol 1 does the listener itself take data events; otherwise it only
        // accepts sessions.
        if (FProto == 1) {
            socket->SetMultiCast(FMultiCast);
            socket->SetMultiCastAddrStr(FMultiCastAddr);
            socket->SetReuseAddr(FReuseAddr);
            socket->OnDataReceived = TLcSockNotifyEvent(this, &TLcSocketServerProvider::SockDataReceived);
            socket->OnDataSent = TLcSockNotifyEvent(this, &TLcSocketServerProvider::SockDataSent);
            socket->OnDataOut = TLcSockCountEvent(this, &TLcSocketServerProvider::SockDataOut);
            socket->OnDataIn = TLcSockCountEvent(this, &TLcSocketServerProvider::SockDataIn);
        }
        socket->SetAddr(Addr().empty() ? "0.0.0.0" : Addr());
        // The socket is multi-threaded exactly when a server queue exists, which is the queue this
        // DoListen then runs on.
        socket->SetMultiThreaded(FServerThread != nullptr);
        socket->SetPort(port);
        socket->OnBgException = TLcSockBgExceptionEvent(this, &TLcSocketServerProvider::SockBgException);
        socket->OnChangeState = TLcSockStateEvent(this, &TLcSocketServerProvider::SockChangeState);
        socket->OnSessionAvailable = TLcSockNotifyEvent(this, &TLcSocketServerProvider::SockSessionAvailable);
        FState = kLcStateListening;
        socket->Listen();
    } catch (const Exception& e) {
        // Puts the provider back to closed: the socket is forgotten and then released, and the
        // lists are freed. Limit and socket errors are reported through TriggerListenError and go
        // no further; any other exception is raised again after TriggerAfterEvents.
        FState = kLcStateClosed;
        if (socket) {
            ForgetSocket();
            ReleaseSocket(socket, "TLcSocketServerProvider Listen.except For");
        }
        FreeLists();
        bool reported = dynamic_cast<const EClientLimitReached*>(&e) || dynamic_cast<const EThreadLimitReached*>(&e) ||
                        dynamic_cast<const ELcSocketError*>(&e) || dynamic_cast<const ELcFatalSockException*>(&e);
        if (reported) {
            TriggerListenError(e);
            TriggerAfterEvents();
            return;
        }
        TriggerAfterEvents();
        throw;
    }
}

// ---- socket events ----

void TLcSocketServerProvider::SockChangeState(TLcSocketBase* sender, int state)
{
    // While closing, no state change is acted on, since the teardown itself closes and releases
    // the socket.
    if (GetFlag(&TLcConnectionProvider::Closing))
        return;
    if (FIsListener) {
        // On listening start the listener reads its bound address and port, then fires
        // ListenStart. Closed and lost both end it, and lost also sets Lost so that ListenLost
        // fires.
        if (state == kSockListening) {
            FListeningStarted = true;
            RunAtBoundary(kLogError, "TLcSocketServerProvider ChangeState.GetXAddr", [&] {
                FLocalAddr = sender->GetLocalAddr();
                FLocalPort = sender->GetLocalPort();
                FPeerAddr.clear();
                FPeerPort.clear();
            });
            TriggerListenStart();
            TriggerAfterEvents();
        } else if (state == kSockClosed) {
            InternalDisconnect();
        } else if (state == kSockListenerLost) {
            SetLost(true);
            InternalDisconnect();
        } else if (state == kSockListenError) {
            ListenFailed(sender);
        }
        return;
    }
    // For an accepted socket, connected only records the addresses and fires TriggerConnecting.
    // The provider stays connecting until ConnectionData handles its first data event.
    if (state == kSockConnected) {
        FLastRead = 0;
        FLastWrite = 0;
        FLocalAddr = sender->GetLocalAddr();
        if (FLocalAddr != "0.0.0.0") {
            FLocalPort = sender->GetLocalPort();
            FPeerAddr = sender->GetPeerAddr();
            FPeerPort = sender->GetPeerPort();
        }
        TriggerConnecting();
    } else if (state == kSockClosed) {
        SocketClosed();
    } else if (state == kSockConnectError || state == kSockConnectionLost) {
        SetLost(true);
        InternalDisconnect();
    }
}

void TLcSocketServerProvider::ListenFailed(TLcSocketBase* sender)
{
    // The error text is taken before the socket is released, and the socket is released only while
    // it is still this provider's.
    const Exception failure(sender->GetLastErrorText());
    FState = kLcStateClosed;
    if (FSocket == sender) {
        ForgetSocket();
        ReleaseSocket(sender, "TLcSocketServerProvider Listen.except For");
    }
    TriggerListenError(failure);
}

// Accepts one session. TriggerClientConnecting may refuse it by raising, and a listener that is
// closing refuses it as well. When multi-threaded, the provider and its client queue are made here
// and the queue's Init later runs InitClient on that thread. Otherwise the provider takes the
// socket at once.
void TLcSocketServerProvider::SockSessionAvailable(TLcSocketBase* sender)
{
    if (GetFlag(&TLcConnectionProvider::Closing))
        return;
    TLcSocketBase* socket = sender->GetNewSocket();
    if (!socket)
        return;
    try {
        TriggerClientConnecting();
    } catch (const Exception& e) {
        if (LcLogRefusedSockets)
            Log("Connection refused with Message: " + e.Message(), "REFUSED");
        ReleaseSocket(socket, "TLcSocketServerProvider SesAvail WSocket_close");
        return;
    }
    if (GetFlag(&TLcConnectionProvider::Closing)) {
        ReleaseSocket(socket, "TLcSocketServerProvider SesAvail WSocket_close");
        if (LcLogRefusedSockets)
            Log("Connection refused: Server closing.", "REFUSED");
        return;
    }
    // The provider comes from TriggerNewProvider and must be a TLcSocketServerProvider; any other
    // class is deleted and the session refused. The new provider shares the listener's link and
    // starts not silent.
    auto newProvider = [&]() {
        TLcConnectionProvider* made = TriggerNewProvider();
        if (!made)
            throw Exception("Connection provider not created.");
        auto* connection = dynamic_cast<TLcSocketServerProvider*>(made);
        if (!connection) {
            delete made;
            throw Exception("Wrong connection provider class created.");
        }
        connection->FIsClientConnection = true;
        connection->FLink = FLink;
        connection->SetSilent(false);
        return connection;
    };
    if (FServerThread) {
        TLcSocketServerProvider* connection = nullptr;
        TLcSocketClientThread* thread = nullptr;
        const bool handedOn = RunAtBoundary(kLogError, "TLcSocketServerProvider SesAvail(MultiThreaded)", [&] {
            connection = newProvider();
            thread = new TLcSocketClientThread(FLink, connection, socket);
            connection->FClientThread = thread;
        });
        if (!handedOn) {
            // Nothing was handed on: no client is added and no "Init" is posted.
            if (thread) {
                // The queue's pointers are cleared before Stop, so its destructor neither frees
                // the connection nor releases the socket; both are handled below instead.
                thread->FConnection = nullptr;
                thread->FPendingSocket = nullptr;
                thread->Stop();
            }
            if (connection) {
                connection->FClientThread = nullptr;
                RunAtBoundary(kLogError, "TLcSocketServerProvider SesAvail cl.Disconnect", [connection] {
                    connection->InternalDisconnect();
                    delete connection;
                });
            }
            ReleaseSocket(socket, "TLcSocketServerProvider SesAvail WSocket_close");
            return;
        }
        // Registering the queue first lets CloseClients reach it. When registering fails, the
        // queue is still posted a release so that it ends.
        if (AddClientThread(thread)) {
            TLcThread::PostJob(thread, &Messages().ClientInit);
        } else {
            // The listener is closing: the thread ends with its connection and socket.
            TLcThread::PostJob(thread, &Messages().ReleaseSilent, true);
        }
        return;
    }
    TLcSocketServerProvider* connection = nullptr;
    const bool started = RunAtBoundary(kLogError, "TLcSocketServerProvider SesAvail(not MultiThreaded)", [&] {
        connection = newProvider();
        connection->FSocket = socket;
        // CopyFrom binds the socket's events to the new provider before StartNewSocket, so the
        // first event already reaches it.
        connection->CopyFrom(this);
        connection->FState = kLcStateConnecting;
        connection->TriggerClientConnect();
        socket->StartNewSocket();
    });
    if (started)
        return;
    if (connection) {
        // The socket is detached first, so InternalDisconnect only marks the provider closing and
        // the socket is released exactly once, below.
        connection->FSocket = nullptr;
        RunAtBoundary(kLogError, "TLcSocketServerProvider SesAvail cl.Disconnect",
                   [connection] { connection->InternalDisconnect(); });
        delete connection;
    }
    ReleaseSocket(socket, "TLcSocketServerProvider SesAvail WSock_Close");
}

// Takes the listener's plug-in, protocol and time-outs, and binds every socket event to this
// provider when it has a socket. InitClient calls this under the link's lock, so the listener
// cannot go away meanwhile.
void TLcSocketServerProvider::CopyFrom(TLcSocketServerProvider* Listener)
{
    FCryptPlugin = Listener->FCryptPlugin;
    FProto = Listener->FProto;
    FTimeoutsOfAPI = Listener->FTimeoutsOfAPI;
    if (!FSocket)
        return;
    if (FTimeoutsOfAPI)
        FSocket->SetApiTimeouts(FTimeoutsOfAPI->ReceiveTimeout, FTimeoutsOfAPI->SendTimeout);
    FSocket->OnBgException = TLcSockBgExceptionEvent(this, &TLcSocketServerProvider::SockBgException);
    FSocket->SetProto(FProto);
    FSocket->OnDataReceived = TLcSockNotifyEvent(this, &TLcSocketServerProvider::SockDataReceived);
    FSocket->OnDataSent = TLcSockNotifyEvent(this, &TLcSocketServerProvider::SockDataSent);
    FSocket->OnDataOut = TLcSockCountEvent(this, &TLcSocketServerProvider::SockDataOut);
    FSocket->OnDataIn = TLcSockCountEvent(this, &TLcSocketServerProvider::SockDataIn);
    FSocket->OnChangeState = TLcSockStateEvent(this, &TLcSocketServerProvider::SockChangeState);
}

void TLcSocketServerProvider::InitClient(TLcSocketClientThread* thread)
{
    // Runs on the client queue's thread. The pending socket is cleared on the thread, so the
    // thread's destructor does not release it a second time.
    FSocket = thread->FPendingSocket;
    thread->FPendingSocket = nullptr;
    if (!FSocket)
        return;
    if (FTimeoutsOfAPI)
        FSocket->SetApiTimeouts(FTimeoutsOfAPI->ReceiveTimeout, FTimeoutsOfAPI->SendTimeout);
    FSocket->SetMultiThreaded(true);
    FSocket->SetThread(thread);
    {
        std::lock_guard<std::recursive_mutex> guard(FLink->Lock);
        if (FLink->Listener)
            CopyFrom(FLink->Listener);
    }
    FState = kLcStateConnecting;
    FSocket->StartNewSocket();
    TriggerClientConnect();
}

// The first data event of an accepted connection completes its connect. The connection joins the
// listener's accepted list (a multi-threaded one is known through its queue instead), the
// plug-in's AfterConnect runs, and TriggerConnect fires. FEventDepth counts the events that are
// running, so a loss found inside them closes the connection only in EndEvent; since that may free
// this provider, each true EndEvent returns at once.
void TLcSocketServerProvider::ConnectionData(bool received)
{
    if (!CanWork())
        return;
    if (GetState() == kLcStateConnecting && FLocalAddr != "0.0.0.0") {
        FState = kLcStateConnected;
        // The accepted list holds the connections of the single-threaded way; a multi-
        // threaded one is known to the listener through its client queue.
        bool added = FClientThread != nullptr;
        if (!added) {
            std::lock_guard<std::recursive_mutex> guard(FLink->Lock);
            if (FLink->Listener)
                added = FLink->Listener->AddAccepted(this);
        }
        // The listener is gone or closing, so the connection is closed instead of served.
        if (!added) {
            InternalDisconnect();
            return;
        }
        ++FEventDepth;
        // A plug-in that reports the connection lost suppresses TriggerConnect; the close then
        // comes in EndEvent.
        if (!FCryptPlugin || PluginAfterConnect())
            TriggerConnect();
        if (EndEvent())
            return;
    }
    if (GetState() == kLcStateConnected) {
        ++FEventDepth;
        if (received)
            TriggerDataReceived();
        else
            TriggerDataSent();
        if (EndEvent())
            return;
        TriggerAfterEvents();
    }
}

// Returns true only when the outermost event ends with a loss pending. For example, at depth 1 the
// plug-in reports lost inside TriggerDataReceived, setting FLostPending; here the depth falls to
// 0, so PluginLost closes the connection.
bool TLcSocketServerProvider::EndEvent()
{
    if (--FEventDepth > 0 || !FLostPending)
        return false;
    FLostPending = false;
    PluginLost();
    return true;
}

void TLcSocketServerProvider::DatagramReceived()
{
    if (!CanWork())
        return;
    FPeerAddr.clear();
    FPeerPort.clear();
    // A negative count drops the buffer and fires TriggerDataLost. Otherwise the datagram stays in
    // FDatagram, where Read hands it out, with the sender's address and port set.
    if (FSocket->ReceiveStr(FDatagram) < 0) {
        FDatagram.clear();
        TriggerDataLost();
    } else {
        FPeerPort = FSocket->GetPeerPort();
        FPeerAddr = FSocket->GetPeerAddr();
        TriggerDataReceived();
    }
    TriggerAfterEvents();
}

void TLcSocketServerProvider::SockDataReceived(TLcSocketBase*)
{
    if (IsDatagramListener())
        DatagramReceived();
    else
        ConnectionData(true);
}

void TLcSocketServerProvider::SockDataSent(TLcSocketBase*)
{
    if (!IsDatagramListener()) {
        ConnectionData(false);
    } else if (CanWork()) {
        TriggerDataSent();
        TriggerAfterEvents();
    }
}

void TLcSocketServerProvider::SockDataOut(TLcSocketBase*, int count)
{
    if (!CanWork() || (GetState() != kLcStateConnected && !IsDatagramListener()))
        return;
    // Without a plug-in, each write count goes straight into LastWrite. With one, the socket
    // counts encoded bytes: for example, 100 plain bytes encoded as 130 and written as 80 then 50
    // leave 50 pending and fire nothing at first, then fire DataOut with LastWrite 100.
    if (!FCryptPlugin) {
        FLastWrite = count;
        TriggerDataOut();
    } else {
        // The plain bytes count as out once every encoded byte of them is.
        FEncodedPending -= count;
        if (FEncodedPending == 0) {
            FLastWrite = FPlainTotal;
            FPlainTotal = 0;
            TriggerDataOut();
        }
    }
    TriggerAfterEvents();
}

void TLcSocketServerProvider::SockDataIn(TLcSocketBase*, int count)
{
    if (!CanWork() || (GetState() != kLcStateConnected && !IsDatagramListener()))
        return;
    // With a plug-in, DataIn is fired from Read instead, with the size of the decoded text.
    if (FCryptPlugin)
        return;  // Read reports the plain bytes
    FLastRead = count;
    TriggerDataIn();
    TriggerAfterEvents();
}

// ---- the crypt plug-in ----

void TLcSocketServerProvider::PluginLost()
{
    if (FEventDepth > 0) {
        // Closing may free this provider: it happens when the event that found the loss ends.
        FLostPending = true;
        return;
    }
    {
        TLockGuard lock(*this);
        // Lost keeps InternalDisconnect from sending the plug-in's closing text.
        SetLost(true);
    }
    InternalDisconnect();
}

// Returns false only for lost. A reply goes to the socket raw and at once, and a sync is asked for
// after it.
bool TLcSocketServerProvider::PluginResult(int result, const std::string& reply)
{
    if (result == TLcCryptSteps::kLost) {
        PluginLost();
        return false;
    }
    if (!reply.empty())
        WriteRaw(reply, true);
    if (result == TLcCryptSteps::kSync && FSocket)
        FSocket->Sync();
    return true;
}

bool TLcSocketServerProvider::PluginAfterConnect()
{
    std::string reply;
    const int result = PluginStep("TLcSocketServerProvider CryptPlugin.AfterConnect",
                                  [&] { return FCryptPlugin->AfterConnect(Key(this), reply); });
    return PluginResult(result, reply);
}

void TLcSocketServerProvider::SockBgException(TLcSocketBase*, Exception& e, bool& mayClose)
{
    // Limit errors keep the socket open and are not reported. Any other background error lets the
    // socket close and goes to TriggerException, and whatever that trigger raises is logged under
    // EVENT.
    if (dynamic_cast<EClientLimitReached*>(&e) || dynamic_cast<EThreadLimitReached*>(&e)) {
        mayClose = false;
        return;
    }
    mayClose = true;
    RunAtBoundary(kLogEvent, "TLcSocketServerProvider BgExcept Trigger", [&] { TriggerException(e); });
}

// ---- reading and writing ----

std::string TLcSocketServerProvider::Read()
{
    std::string text;
    // A provider that cannot work drops any held datagram and returns empty.
    if (!CanWork()) {
        FDatagram.clear();
        return text;
    }
    // Protocol 1 hands out the held datagram and leaves FDatagram empty.
    if (FProto == 1) {
        text.swap(FDatagram);
        return text;
    }
    // With a plug-in, the bytes received are decoded. Only the plain bytes count as LastRead, and
    // the result may be empty while the plug-in waits for more. MoreToRead or kSync asks the
    // socket to look again at once.
    const int count = FSocket->ReceiveStr(text);
    if (!FCryptPlugin) {
        FMoreToRead = false;
        return text;
    }
    // Nothing received (a count of 0 or less) means the plug-in is not called.
    if (count <= 0)
        return text;
    std::string plain;
    std::string reply;
    const int result = PluginStep("TLcSocketServerProvider CryptPlugin.DataReceived", [&] {
        return FCryptPlugin->DataReceived(Key(this), text, plain, reply, FMoreToRead);
    });
    if (result == TLcCryptSteps::kLost) {
        PluginLost();
        return std::string();
    }
    if (!plain.empty()) {
        FLastRead = static_cast<int64_t>(plain.size());
        TriggerDataIn();
    }
    if (!reply.empty())
        WriteRaw(std::move(reply), true);
    if ((result == TLcCryptSteps::kSync || FMoreToRead) && FSocket)
        FSocket->Sync();
    return plain;
}

void TLcSocketServerProvider::WriteRaw(std::string text, bool sendNow)
{
    if (!FSocket)
        return;
    // With a plug-in, every byte handed to the socket is counted in FEncodedPending, plug-in
    // replies included, so SockDataOut waits for those too before reporting.
    if (FCryptPlugin)
        FEncodedPending += static_cast<int64_t>(text.size());
    // A protocol-1 listener always sends at once. Otherwise sendNow chooses between sending and
    // buffering until the next send.
    if (sendNow || (FIsListener && FProto == 1))
        FSocket->SendStr(std::move(text));
    else
        FSocket->BuffStr(text);
}

void TLcSocketServerProvider::WriteBody(std::string Text, bool SendNow)
{
    if (!CanWork())
        return;
    // A listener writes raw even when a plug-in is set.
    if (!FCryptPlugin || FIsListener) {
        WriteRaw(std::move(Text), SendNow);
        return;
    }
    std::string encoded;
    const int result = PluginStep("TLcSocketServerProvider CryptPlugin.DataToSend",
                                  [&] { return FCryptPlugin->DataToSend(Key(this), Text, encoded); });
    if (result == TLcCryptSteps::kLost) {
        PluginLost();
        return;
    }
    // Encoded bytes always go out at once, whatever SendNow says. FPlainTotal adds the plain size,
    // so SockDataOut reports the plain count once the encoded bytes are out.
    FPlainTotal += static_cast<int64_t>(Text.size());
    WriteRaw(std::move(encoded), true);
    if (result == TLcCryptSteps::kSync && FSocket)
        FSocket->Sync();
}

// ---- closing ----

void TLcSocketServerProvider::Disconnect()
{
    {
        // The close runs on the provider's own queue when it has one: Stop for a client
        // connection, CloseConn for a multi-threaded listener. It runs here only when there is no
        // queue or the post is refused, and this path clears Lost first, as CloseConn does on the
        // queue.
        TLockGuard lock(*this);
        if (FClientThread && TLcThread::PostJob(FClientThread, &Messages().Stop))
            return;
        if (FIsListener && FServerThread && TLcThread::PostJob(FServerThread, &Messages().CloseConn))
            return;
        SetLost(false);
    }
    InternalDisconnect();
}

void TLcSocketServerProvider::CloseClients()
{
    // The listener's Silent decides which release each client queue gets and whether the
    // single-threaded connections fire triggers as they close.
    bool silent = GetFlag(&TLcConnectionProvider::Silent);
    TLcBaseMessage* release = silent ? &Messages().ReleaseSilent : &Messages().ReleaseNormal;
    std::vector<TLcSocketServerProvider*> accepted;
    {
        TLockGuard lock(*this);
        std::uintptr_t value = 0;
        // Both lists are emptied under the lock. The single-threaded connections are closed only
        // after the lock is left, because closing fires triggers and takes other locks.
        while (FClientThreads && FClientThreads->Count() > 0) {
            auto* thread = reinterpret_cast<TLcSocketClientThread*>(FClientThreads->FindMin(value));
            FClientThreads->Remove(Key(thread));
            TLcThread::PostJob(thread, release, true);
        }
        while (FAccepted && FAccepted->Count() > 0) {
            auto* connection = reinterpret_cast<TLcSocketServerProvider*>(FAccepted->FindMin(value));
            FAccepted->Remove(Key(connection));
            accepted.push_back(connection);
        }
    }
    for (TLcSocketServerProvider* connection : accepted) {
        RunAtBoundary(kLogError, "TLcSocketServerProvider KillClients cl.Stop/Disconnect", [connection, silent] {
            {
                TLockGuard lock(*connection);
                connection->SetSilent(silent);
            }
            connection->InternalDisconnect();
            if (silent)
                delete connection;  // a silent connection does not free itself
        });
    }
    // Freeing the lists makes any connection that arrives late fail AddAccepted or
    // AddClientThread.
    FreeLists();
}

void TLcSocketServerProvider::InternalDisconnect()
{
    // With no socket, the provider is only marked closing.
    if (!FSocket) {
        TLockGuard lock(*this);
        SetClosing(true);
        return;
    }
    // A listener silences its socket and publishes its Silent flag through the link, so
    // connections stop firing towards it. It fires ListenStop at most once per start, closes every
    // client and then its own socket, and reports ListenLost if the end was not asked for.
    if (FIsListener) {
        FSocket->SetSilent(true);
        bool silent;
        {
            TLockGuard lock(*this);
            SetClosing(true);
            silent = Silent();
        }
        FState = kLcStateClosed;
        if (FLink) {
            std::lock_guard<std::recursive_mutex> guard(FLink->Lock);
            FLink->Silent = silent;
        }
        if (FListeningStarted) {
            FListeningStarted = false;
            if (!silent)
                TriggerListenStop();
        }
        CloseClients();
        TLcSocketBase* socket = FSocket;
        ForgetSocket();
        CloseAndRelease(socket, "TLcSocketServerProvider.InternalDisconnect: MyCon2.Close",
                        "TLcSocketServerProvider.InternalDisconnect: MyCon2.Release");
        if (GetFlag(&TLcConnectionProvider::Lost))
            TriggerListenLost();
        TriggerAfterEvents();
        return;
    }
    uint8_t state = GetState();
    // Any other state (disconnecting or closed) means the close is already under way.
    if (state != kLcStateConnecting && state != kLcStateConnected)
        return;
    // A connection that never got to connected goes straight to closed, so SocketClosed fires no
    // TriggerDisconnect for it.
    FState = state == kLcStateConnected ? kLcStateDisconnecting : kLcStateClosed;
    FSocket->SetSilent(true);
    // With Closing already set, SocketClosed would stop early, so the socket is only closed and
    // released here, with no triggers.
    if (GetFlag(&TLcConnectionProvider::Closing)) {
        TLcSocketBase* socket = FSocket;
        ForgetSocket();
        CloseAndRelease(socket, "TLcSocketServerProvider.InternalDisconnect: MyCon.Close",
                        "TLcSocketServerProvider.InternalDisconnect: MyCon.Release");
        return;
    }
    if (FCryptPlugin) {
        std::string text;
        const int result = PluginStep("TLcSocketServerProvider CryptPlugin.BeforeDisconnect",
                                      [&] { return FCryptPlugin->BeforeDisconnect(Key(this), text); });
        if (!text.empty() && !GetFlag(&TLcConnectionProvider::Lost))
            FSocket->SendStr(text);  // the socket is silenced: no count, no events
        if (result == TLcCryptSteps::kSync)
            FSocket->Sync();
    }
    SocketClosed();
}

void TLcSocketServerProvider::SocketClosed()
{
    // A connection takes its silence from the listener through the link; a listener takes its own.
    bool silent = FIsClientConnection ? ParentSilent() : GetFlag(&TLcConnectionProvider::Silent);
    if (!silent)
        TriggerDisconnecting();
    {
        TLockGuard lock(*this);
        // The Closing check under the lock lets only the first call go past this point.
        if (!FSocket || Closing())
            return;
        SetClosing(true);
    }
    uint8_t state = GetState();
    // TriggerDisconnect and the plug-in's AfterDisconnect fire only for a connection that got to
    // connected; one that closed while connecting gets only the client disconnect below.
    if (state == kLcStateConnected || state == kLcStateDisconnecting) {
        if (FLink) {
            std::lock_guard<std::recursive_mutex> guard(FLink->Lock);
            if (FLink->Listener)
                FLink->Listener->RemoveAccepted(this);
        }
        if (!ParentSilent()) {
            if (FCryptPlugin) {
                RunAtBoundary(kLogPlugin, "TLcSocketServerProvider CryptPlugin.AfterDisconnect",
                           [this] { FCryptPlugin->AfterDisconnect(Key(this)); });
            }
            TriggerDisconnect();
        }
    }
    if (FIsClientConnection && FLink && !ParentSilent()) {
        RunAtBoundary(kLogEvent, "TLcSocketServerProvider OnSocketClosed.TriggerConnectionLost", [this] {
            FClientDisconnectFired = true;
            TriggerClientDisconnect();
        });
    }
    FState = kLcStateClosed;
    TLcSocketBase* socket = FSocket;
    socket->SetSilent(true);
    ForgetSocket();
    CloseAndRelease(socket, "TLcSocketServerProvider SesClosed MyCon.Close",
                    "TLcSocketServerProvider SesClosed MyCon.Release");
    // A silent provider is freed by whoever silenced it, such as CloseClients or the client
    // queue's destructor. A non-silent one ends its client queue, whose destructor frees it, or
    // frees itself.
    if (GetFlag(&TLcConnectionProvider::Silent))
        return;
    if (FClientThread) {
        TLcThread::PostJob(FClientThread, &Messages().Stop);
        return;
    }
    // Nothing of this provider may be touched after this, in this method or in its callers.
    delete this;
}

void TLcSocketServerProvider::Check()
{
    if (!FSocket)
        return;
    if (FSocket->GetLocalAddr() == "0.0.0.0") {
        if (LcLogSocket)
            Log("TLcSocketServerProvider CLOSING from Check. Socket not connected to local address.", "SOCK");
        FSocket->Close();
        throw ELcSocketError("Socket not connected to local address.");
    }
    if (FSocket->GetPeerAddr() == "0.0.0.0") {
        if (LcLogSocket)
            Log("TLcSocketServerProvider CLOSING from Check. Socket not connected to peer address.", "SOCK");
        FSocket->Close();
        throw ELcSocketError("Socket not connected to peer address.");
    }
}

// Frees the provider on its own queue when it has one. A client queue ends on Stop and its
// destructor frees the connection; a server queue's destructor frees the listener when Stop
// arrived or FFreeWithThread is set. With no queue, the provider is freed at once.
void TLcSocketServerProvider::Release()
{
    {
        TLockGuard lock(*this);
        if (FClientThread) {
            TLcThread::PostJob(FClientThread, &Messages().Stop);
            return;
        }
        if (FServerThread) {
            // A queue that is ending already frees the provider when it goes.
            if (!TLcThread::PostJob(FServerThread, &Messages().Stop))
                FFreeWithThread = true;
            return;
        }
    }
    delete this;
}

// ---- the queues ----

bool TLcSocketServerProvider::RunSocketJob(TLcSocketServerProvider* provider, TObject* job, std::string& label,
                                           bool& runAsJob)
{
    // Handles the jobs that both queues share. A socket message goes to the socket's DoMessage; a
    // socket message job is left to TLcThread::RunJob through runAsJob, or killed when there is no
    // provider or socket. Any other job returns false.
    if (auto* message = dynamic_cast<TLcSockMessage*>(job)) {
        label = "DoMessage(" + std::to_string(message->Code()) + ")";
        if (!provider)
            throw Exception("LcConn = nil");
        if (!provider->FSocket)
            throw Exception("LcConn.Conn = nil");
        provider->FSocket->DoMessage(message->Code(), 0);
        return true;
    }
    if (auto* socketJob = dynamic_cast<TLcSocketMessageJob*>(job)) {
        label = std::string("TLcSocketMessageJob(") + socketJob->ClassName() + ")";
        if (!provider || !provider->FSocket) {
            socketJob->Kill();
            throw Exception(!provider ? "LcConn = nil" : "LcConn.Conn = nil");
        }
        runAsJob = true;
        return true;
    }
    return false;
}

// ---- the server thread ----

bool TLcSocketServerThread::RunJob()
{
    TObject* job = CurrentJob();
    TLcSocketSrvProvUnit& m = Messages();
    std::string label;
    bool stopped = false;
    // Each job runs at the boundary, and the label, filled in once the job is recognised, goes
    // into the log context.
    auto context = [&label] { return "SRV:TLcSocketServerThread.RunJob \"" + label + "\""; };
    RunAtBoundary(kLogError, context, [&] {
        bool runAsJob = false;
        if (TLcSocketServerProvider::RunSocketJob(FProvider, job, label, runAsJob)) {
            if (runAsJob)
                TLcThread::RunJob();
        } else if (job == &m.Init || job == &m.ReInit) {
            label = job == &m.Init ? "WSInit" : "WSReInit";
            if (FProvider)
                FProvider->DoListen(job == &m.ReInit);
        } else if (job == &m.CloseConn) {
            label = "WSCloseConn";
            if (FProvider) {
                {
                    TLockGuard lock(*FProvider);
                    FProvider->SetLost(false);
                }
                FProvider->InternalDisconnect();
            }
        } else if (job == &m.Stop) {
            // Stop only ends the queue; FStopReceived tells the destructor to free the provider.
            FStopReceived = true;
            stopped = true;
        } else if (job == &m.Forget) {
            // Forget comes from the provider's destructor, so the queue must not touch the
            // provider again, and it ends after this job.
            FProvider = nullptr;
        } else {
            label = std::string("(else: \"") + job->ClassName() + "\")";
            TLcThread::RunJob();
        }
    });
    return stopped || !FProvider;  // the listener's queue goes with its provider
}

void TLcSocketServerThread::KillJob()
{
    // A Stop that is killed instead of run still counts, so the destructor still frees the
    // provider.
    if (gUnit && CurrentJob() == &gUnit->Stop)
        FStopReceived = true;
    TLcThread::KillJob();
}

TLcSocketServerThread::~TLcSocketServerThread()
{
    RunAtBoundary(kLogError, "TLcSocketServerThread.Destroy", [this] {
        TLcSocketServerProvider* provider = FProvider;
        if (!provider)
            return;  // the provider went first
        // The orderly stop, with no lock held: closing fires triggers and takes the link's lock.
        RunAtBoundary(kLogError, "TLcSocketServerThread.Destroy", [provider] {
            {
                TLockGuard lock(*provider);
                provider->SetLost(false);
            }
            provider->InternalDisconnect();
        });
        bool freeProvider;
        {
            // Under the provider's lock, so that a Release on another thread either reaches
            // this queue's end (it is freed here) or comes after it.
            TLockGuard lock(*provider);
            provider->FServerThread = nullptr;
            // When neither holds, the provider lives on without a queue, and a later Release frees
            // it at once.
            freeProvider = FStopReceived || provider->FFreeWithThread;
        }
        if (freeProvider)
            delete provider;
    });
}

// ---- the client thread ----

TLcSocketClientThread::TLcSocketClientThread(std::shared_ptr<TLcListenerLink> Parent,
                                             TLcSocketServerProvider* Connection, TLcSocketBase* PendingSocket)
    : FParent(std::move(Parent)), FConnection(Connection), FPendingSocket(PendingSocket)
{
}

bool TLcSocketClientThread::RunJob()
{
    TObject* job = CurrentJob();
    TLcSocketSrvProvUnit& m = Messages();
    std::string label;
    bool ends = false;
    auto context = [&label] { return "SRV:TLcSocketClientThread.RunJob \"" + label + "\""; };
    // The queue ends on a release, on Stop, on a failed Init, or as soon as the connection or its
    // socket is gone.
    RunAtBoundary(kLogError, context, [&] {
        bool runAsJob = false;
        if (TLcSocketServerProvider::RunSocketJob(FConnection, job, label, runAsJob)) {
            if (runAsJob)
                TLcThread::RunJob();
        } else if (job == &m.ClientInit) {
            label = "Init";
            // Half-made (no connect, no time-out): this queue ends now, and its end closes and
            // frees the connection.
            if (FConnection && !RunAtBoundary(kLogError, context, [this] { FConnection->InitClient(this); }))
                ends = true;
        } else if (job == &m.ReleaseSilent || job == &m.ReleaseNormal) {
            // The kind of release decides in the destructor whether the connection closes with
            // triggers. The link is dropped so that the destructor does not look for the listener,
            // which is itself emptying its lists.
            FReleaseSilent = job == &m.ReleaseSilent;
            FParent.reset();
            ends = true;
        } else if (job == &m.Stop) {
            ends = true;
        } else if (job == &m.Forget) {
            // Forget comes from the connection's destructor while the connection is being freed,
            // so this queue neither uses nor deletes it.
            FConnection = nullptr;
            FParent.reset();
        } else {
            label = std::string("(else: \"") + job->ClassName() + "\")";
            TLcThread::RunJob();
        }
    });
    return ends || !(FConnection && FConnection->FSocket);
}

TLcSocketClientThread::~TLcSocketClientThread()
{
    RunAtBoundary(kLogError, "TLcSocketClientThread.Destroy", [this] {
        // Unregisters from the listener only while the link is held and the listener is still in
        // it, both read under the link's lock.
        if (FParent) {
            std::lock_guard<std::recursive_mutex> guard(FParent->Lock);
            if (FParent->Listener) {
                RunAtBoundary(kLogError, "TLcSocketClientThread.Destroy Par.RemoveThread",
                           [this] { FParent->Listener->RemoveClientThread(this); });
            }
        }
        // A silent release marks the connection closing and drops its link, so its own destructor
        // closes the socket with no trigger and no client disconnect. A normal release runs
        // InternalDisconnect with Silent set, so triggers still fire (SocketClosed judges by the
        // listener), but freeing is left to this destructor.
        if (TLcSocketServerProvider* connection = FConnection) {
            FConnection = nullptr;
            {
                TLockGuard lock(*connection);
                // Cleared first, so nothing the connection does while closing posts to this queue,
                // which is ending.
                connection->FClientThread = nullptr;
            }
            if (FReleaseSilent) {
                TLockGuard lock(*connection);
                connection->SetClosing(true);
                connection->SetSilent(true);
            } else {
                // Own Silent: the triggers fire (they look at the listener's), but the
                // connection does not free itself; it is freed here.
                RunAtBoundary(kLogError, "TLcSocketClientThread.Destroy", [connection] {
                    {
                        TLockGuard lock(*connection);
                        connection->SetSilent(true);
                    }
                    connection->InternalDisconnect();
                });
            }
            if (FReleaseSilent)
                connection->FLink.reset();
            delete connection;
        }
        // A socket that InitClient never took, because Init did not run, is released here.
        if (FPendingSocket) {
            TLcSocketBase* socket = FPendingSocket;
            FPendingSocket = nullptr;
            RunAtBoundary(kLogError, "TLcSocketClientThread.Destroy Sock.Release", [socket] { socket->Release(); });
        }
    });
}
