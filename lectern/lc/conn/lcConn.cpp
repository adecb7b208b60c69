/*
 * Wraps a provider that does the socket work in connection objects, passes the provider's
 * notifications on as application events, and lets a listening server make a copy of itself for
 * each accepted client. SetTriggers binds the provider's callbacks to this object and
 * ClearTriggers unbinds them. Each event runs through InEvent, and release, disconnect,
 * stop-listen or restart requests made inside an event are stored as flags; DoDeferredWork carries
 * them out when TriggerAfterEvents reports the end of the provider's batch. A connection frees
 * itself once FLife is Orphaned and no THold is left. Unit-wide state is a set of connection
 * counts under a critical section that exists between InitializeLcConn and FinalizeLcConn, a mutex
 * for listener-client links, and a depth of main-thread sync calls.
 */
#include "lcConn.h"

#include "classlib/PlatformTime.h"
#include "lectern/lc/base/lcFastStrings.h"
#include "lectern/lc/http/lcHttpValues.h"
#include "lectern/lc/base/lcInfo.h"
#include "lectern/lc/base/lcLog.h"
#include "lectern/lc/pool/lcTimer.h"
#include "lectern/lc/values/lcValueContainers.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <typeinfo>

namespace {

// ---- unit state ----

int gUnitRefs = 0;
// Guards the connection counts; none while the unit is not running.
std::atomic<TLcCritSec*> gLock{nullptr};
// Both counts are set to zero by InitializeLcConn and are read and written under gLock while it
// exists. In the code shown, only CallClientConnect and CallClientDisconnect change gServerCount,
// and only SetLcConnectionCounts changes gClientCount.
int32_t gServerCount = 0;
int32_t gClientCount = 0;

// Guards the links between a listener and its client connections (TLcServer::FClients and
// each client's FParent). Constant-initialised and never freed, so a connection that ends
// after the unit can still unlink itself.
std::mutex gLinks;

// Synchronised calls of connections running on the main thread right now. A listener does
// not wait for its workers from inside one: the worker that waits for it could be its own.
std::atomic<int> gMainSyncDepth{0};

// Runs fn under the unit lock; EClientLimitReached "Closing application." once the unit has
// ended.
template <class Fn>
void UnderUnitLock(Fn fn)
{
    // The pointer is read once. After FinalizeLcConn has exchanged it to null, every later call
    // throws instead of running fn.
    TLcCritSec* lock = gLock.load();
    if (lock == nullptr) {
        throw EClientLimitReached("Closing application.");
    }
    lock->Enter();
    // Leave runs on both paths, so an exception from fn reaches the caller without leaving the
    // section held.
    try {
        fn();
    } catch (...) {
        lock->Leave();
        throw;
    }
    lock->Leave();
}

// Reads a count under the unit lock (without it once the unit has ended).
template <class Fn>
int32_t ReadUnderLock(Fn read)
{
    // After the unit has ended, the counts keep their last values and are read directly.
    TLcCritSec* lock = gLock.load();
    if (lock == nullptr) {
        return read();
    }
    lock->Enter();
    const int32_t value = read();
    lock->Leave();
    return value;
}

// Changes a count that one thread writes and others may read.
void Bump(std::atomic<int>& count, int by) { count.store(count.load(std::memory_order_relaxed) + by, std::memory_order_relaxed); }

// std::type_identity_t keeps args out of template deduction, so Args come only from the event
// type. A TLcServer* passed for a TLcConnection* parameter is then converted instead of clashing.
template <class... Args>
void FireEvent(const TEvent<Args...>& event, std::type_identity_t<Args>... args)
{
    // An unassigned handler is skipped, so a missing application handler is never an error.
    if (event) {
        event(args...);
    }
}

}  // namespace

// ============================================================================================
// Small classes
// ============================================================================================

void TLcTimeoutsOfAPI::AssignTo(TPersistent* dest) const
{
    // Only a destination of this class or a class derived from it gets the five timeouts copied;
    // any other destination goes to the base implementation.
    auto* other = dynamic_cast<TLcTimeoutsOfAPI*>(dest);
    if (other == nullptr) {
        TPersistent::AssignTo(dest);
        return;
    }
    other->ResolveTimeout = ResolveTimeout;
    other->ConnectTimeout = ConnectTimeout;
    other->SendTimeout = SendTimeout;
    other->ReceiveTimeout = ReceiveTimeout;
    other->ResponseTimeout = ResponseTimeout;
}

// Clears the base request first, then this class's progress flags and body count, so the object
// starts again as a request not yet begun.
void TLcServerRequest::Clear()
{
    TLcRequest::Clear();
    FStarted = false;
    FActive = false;
    FComplete = false;
    FBodyReceived = 0;
    FAccepted = false;
    FClose = false;
}

// A new response starts as 200 OK with a body expected and nothing sent.
TLcServerResponse::TLcServerResponse() { ResetState(); }

void TLcServerResponse::Clear()
{
    TLcResponse::Clear();
    ResetState();
}

// FBodyFollows is true by default, and FContentOut counts content written since the last reset.
void TLcServerResponse::ResetState()
{
    SetStatus(200, "OK");
    FStarted = false;
    FHeaderSent = false;
    FAllContentOut = false;
    FAllDataSent = false;
    FBodyFollows = true;
    FContentOut = 0;
}

void TLcServerResponse::SetStatus(int32_t code, const std::string& text)
{
    SetStatusCode(code);
    SetStatusText(text);
}

void TLcServerRequestFixup::AssignTo(TPersistent* dest) const
{
    auto* other = dynamic_cast<TLcServerRequestFixup*>(dest);
    if (other == nullptr) {
        TPersistent::AssignTo(dest);
        return;
    }
    other->RemovePrefix = RemovePrefix;
    other->DecodeFileName = DecodeFileName;
    other->DecodeQuery = DecodeQuery;
    other->UpperCaseFileName = UpperCaseFileName;
}

void TLcServerRequestFixup::Apply(TLcRequest& request) const
{
    // Only names of more than this many characters can carry a scheme and a host.
    constexpr size_t kShortestPrefixedName = 8;
    if (RemovePrefix) {
        const std::string& name = request.FileName();
        if (name.size() > kShortestPrefixedName) {
            const std::string head = UpperCaseStr(name.substr(0, 8));
            const size_t scheme = head == "HTTPS://" ? 8 : head.compare(0, 7, "HTTP://") == 0 ? 7 : 0;
            if (scheme > 0) {
                const size_t slash = name.find('/', scheme);
                request.SetFileName(slash == std::string::npos ? std::string() : name.substr(slash));
            }
        }
    }
    if (DecodeFileName && !request.FileName().empty()) {
        request.SetFileName(DecodeUrlText(request.FileName(), false));
    }
    if (DecodeQuery) {
        TLcHttpValues& query = request.Query();
        const std::string text = query.EncodedText();
        if (!text.empty()) {
            const int names = query.NameCount();
            // When the query holds parsed names, values are looked up by the still-encoded names,
            // so the names are decoded only after all values are done; otherwise the whole encoded
            // text is decoded at once.
            if (names > 0) {
                // Values first, found by the names as they arrived; then the names.
                for (int i = 0; i < names; ++i) {
                    const std::string name = query.NameAt(i);
                    for (int j = 0, n = query.ValueCountOf(name); j < n; ++j) {
                        query.SetValueOf(name, j, DecodeUrlText(query.ValueOf(name, j), false));
                    }
                }
                for (int i = 0; i < names; ++i) {
                    query.SetNameAt(i, DecodeUrlText(query.NameAt(i), false));
                }
            } else {
                query.SetEncodedText(DecodeUrlText(text, false));
            }
        }
    }
    if (UpperCaseFileName) {
        request.SetFileName(UpperCaseStr(request.FileName()));
    }
}

// A queued job that calls its event with its connection and always reports that it is done.
bool TLcConEventJob::Run(TLcThread*)
{
    if (FEvent) {
        FEvent(FConnection);
    }
    return true;
}

// A queued job that runs the restart step on the thread of the queue that takes it.
bool TLcRestartJob::Run(TLcThread*)
{
    FServer->DoRestart();
    return true;
}

// ============================================================================================
// TLcConnection
// ============================================================================================

TLcConnection::TLcConnection(TComponent* owner)
    : TLcComponent(owner),
      FInfo(std::make_unique<TLcInfo>()),
      FTimeout(std::make_unique<TLcTimeout>(static_cast<TLcTimeoutTarget*>(this))),
      FTimeoutsOfAPI(std::make_unique<TLcTimeoutsOfAPI>())
{
}

// Ending is set before teardown. Release and the restart step first check ShuttingDown, and
// TriggerReadyToRelease only orphans a connection that is still Open, so none of them starts a
// second free during destruction.
TLcConnection::~TLcConnection()
{
    FLife = TLcLife::Ending;
    // The triggers are cleared before the provider is let go, so the provider's end cannot call
    // back into this object while it is being destroyed.
    RunAtDestroy("TLcConnection.Destroy", [this] {
        FreeRestartTimer();
        if (FProvider) {
            TLcConnection::ClearTriggers();
            LetProviderGo();
        }
        FTimeout->Stop();
    });
    // Unlink from the listener, which may be waiting for its last client to go.
    std::lock_guard<std::mutex> lock(gLinks);
    // gLinks keeps this check and the erase atomic with ForgetClients, which may null FParent at
    // the same moment. SignalStop then wakes a listener blocked in WaitForStop, whose test reads
    // ClientCount.
    if (TLcServer* parent = FParent.load()) {
        auto& clients = parent->FClients;
        std::erase_if(clients, [this](TLcServer* client) { return static_cast<TLcConnection*>(client) == this; });
        FParent = nullptr;
        parent->SignalStop();
    }
}

void TLcConnection::SetMultiThreaded(bool value)
{
    FMultiThreaded = value;
    // The restart timer fires on the thread of the connection's kind: one of the other kind
    // goes (with the restart it was to bring), and the next restart makes a new one.
    TLcTimer* timer = FRestartTimer.load();
    if (timer != nullptr && timer->MultiThreaded() != value) {
        FreeRestartTimer();
    }
}

// A null value is ignored. Otherwise the settings are copied into the owned timeout, and the
// pointer itself is not kept.
void TLcConnection::SetTimeout(const TLcTimeout* value)
{
    if (value != nullptr) {
        FTimeout->Assign(value);
    }
}

// ---- life ----

TLcConnection::THold::THold(TLcConnection& connection, TKind kind) : FConnection(&connection), FKind(kind)
{
    // Every hold raises FHolds. Non-plain holds also raise FEvents, which InsideEvent reads, and
    // closing holds also raise FClosingEvents, which makes IsClosing true.
    ++connection.FHolds;
    if (kind != kPlain) {
        Bump(connection.FEvents, 1);
    }
    if (kind == kClosingEvent) {
        Bump(connection.FClosingEvents, 1);
    }
}

// Returns true only when ending this hold deleted the connection; the caller must then touch
// nothing of it. A second call finds FConnection null and returns false.
bool TLcConnection::THold::End()
{
    TLcConnection* connection = FConnection;
    if (connection == nullptr) {
        return false;
    }
    // FConnection is nulled first, so the counts are lowered once even if End is called again.
    FConnection = nullptr;
    if (FKind == kClosingEvent) {
        Bump(connection->FClosingEvents, -1);
    }
    if (FKind != kPlain) {
        Bump(connection->FEvents, -1);
    }
    --connection->FHolds;
    return connection->FreeIfDue();
}

// Both conditions must hold. A Release while a hold is active only marks the object Orphaned, and
// the End of the last hold deletes it.
bool TLcConnection::FreeIfDue()
{
    if (FHolds == 0 && FLife.load() == TLcLife::Orphaned) {
        delete this;
        return true;
    }
    return false;
}

// The connection takes ownership of the provider. LetProviderGo and TriggerReadyToRelease later
// give it up without deleting it.
void TLcConnection::AdoptProvider(TLcConnectionProvider* provider) { FProvider.reset(provider); }

void TLcConnection::LetProviderGo()
{
    // Out of the owner first: the provider's end may reach this object (TriggerReadyToRelease)
    // and find it without one.
    if (TLcConnectionProvider* provider = FProvider.release()) {
        provider->Release();
    }
}

// The order matters. Nothing happens while shutting down; inside an event the request waits for
// DoDeferredWork; with a provider, the provider's end frees this object; without one, the object
// is orphaned and freed at once if no holds remain.
void TLcConnection::Release()
{
    if (ShuttingDown()) {
        return;
    }
    if (InsideEvent()) {
        Set(kReleaseAsked);
        return;
    }
    if (FProvider) {
        LetProviderGo();  // frees this object through TriggerReadyToRelease
        return;
    }
    // The exchange succeeds only from Open, so it never overwrites Ending during destruction or
    // shutdown.
    TLcLife open = TLcLife::Open;
    FLife.compare_exchange_strong(open, TLcLife::Orphaned);
    FreeIfDue();
}

// The provider calls this when it ends. It gives up ownership without deleting, because the
// provider ends by itself, and frees this object only if nothing else has claimed its life first.
void TLcConnection::TriggerReadyToRelease()
{
    FTimeout->Stop();
    (void)FProvider.release();  // it is ending by itself
    TLcLife open = TLcLife::Open;
    if (FLife.compare_exchange_strong(open, TLcLife::Orphaned)) {
        FreeIfDue();
    }
}

// A multi-threaded connection with a provider disconnects at once, even inside an event. Any other
// connection defers the disconnect while inside an event.
void TLcConnection::Disconnect()
{
    CancelRestart();
    if (FMultiThreaded && FProvider) {
        FProvider->Disconnect();
        return;
    }
    if (DeferDisconnect(false)) {
        return;
    }
    if (FProvider) {
        FProvider->Disconnect();
    }
}

bool TLcConnection::DeferDisconnect(bool stopListen)
{
    if (!InsideEvent()) {
        return false;
    }
    Set(kDisconnectAsked | (stopListen ? kStopListenAsked : 0));
    // A release asked earlier in the same event is dropped, so DoDeferredWork takes the disconnect
    // branch instead.
    Clear(kReleaseAsked);
    return true;
}

void TLcConnection::InternalDisconnect()
{
    if (FProvider) {
        FProvider->InternalDisconnect();
    }
}

// A connection without a provider always counts as closing. So does one that has a pending release
// or disconnect, or one inside OnDisconnect or a listen-closing event.
bool TLcConnection::IsClosing()
{
    if (Has(kReleaseAsked | kDisconnectAsked) || FClosingEvents.load(std::memory_order_relaxed) > 0 || !FProvider) {
        return true;
    }
    const uint8_t state = FProvider->GetState();
    return state == kLcStateClosed || state == kLcStateDisconnecting;
}

// The timer is made on first use without a lock. Its thread kind is fixed at creation from
// FMultiThreaded, which is why SetMultiThreaded drops a timer of the other kind.
TLcTimer* TLcConnection::RestartTimer()
{
    TLcTimer* timer = FRestartTimer.load();
    if (timer == nullptr) {
        auto made = std::make_unique<TLcTimer>(FMultiThreaded);
        // Only the thread whose compare-exchange succeeds keeps its timer; the losing thread's
        // unique_ptr deletes the unused one.
        if (FRestartTimer.compare_exchange_strong(timer, made.get())) {
            timer = made.release();
        }  // else another thread made it first: timer is that one, and made goes
    }
    return timer;
}

// Disables the timer but keeps it for the next restart; FreeRestartTimer discards it.
void TLcConnection::CancelRestart()
{
    FRestartPending = false;
    TLcTimer::Disable(FRestartTimer.load());
}

void TLcConnection::FreeRestartTimer()
{
    FRestartPending = false;
    // The exchange gives the pointer to one caller only, so the timer is stopped once.
    TLcTimer* timer = FRestartTimer.exchange(nullptr);
    TLcTimer::Stop(timer);
}

// ---- events ----

bool TLcConnection::InsideEvent()
{
    // The count first: it is 0 at the end of most batches, and the thread test takes locks.
    return FEvents.load(std::memory_order_relaxed) > 0 && InsideThread();
}

// With no provider, a single-threaded connection is always on its own thread, and a multi-threaded
// one only on the main thread.
bool TLcConnection::OnOwnThread()
{
    if (FProvider) {
        return FProvider->InsideThread();
    }
    return !FMultiThreaded || TLcThread::InMainThread();
}

// A batch that ends while an event is still running is only marked with kBatchEnded, and DoRestart
// picks that mark up later.
void TLcConnection::TriggerAfterEvents()
{
    if (InsideEvent()) {
        Set(kBatchEnded);
        return;
    }
    Clear(kBatchEnded);
    if (ShuttingDown()) {
        return;
    }
    // The plain hold keeps FHolds above zero during the deferred work, so a Release made there
    // only orphans the object and the hold's end frees it.
    THold hold(*this, THold::kPlain);
    DoDeferredWork();
}

// The work runs in a fixed priority: release first, then restart, then disconnect. For example,
// ReleaseAsked together with DisconnectAsked runs Disconnect and then Release.
void TLcConnection::DoDeferredWork()
{
    if (Take(kReleaseAsked)) {
        FTimeout->Stop();
        const bool stopListen = Take(kStopListenAsked);
        const bool disconnect = Take(kDisconnectAsked);
        // A timeout or restart asked in the same batch must not act on a connection that is going.
        Clear(kTimedOut | kRestartAsked);
        // A stop-listen on a client goes through DeferredStop; on a connection without a parent,
        // only the release is done.
        if (stopListen) {
            if (Parent() != nullptr) {
                DeferredStop();
            } else {
                Release();
            }
        } else {
            if (disconnect) {
                Disconnect();
            }
            Release();
        }
    } else if (Take(kRestartAsked)) {
        FTimeout->Disable();
        // A stop or disconnect asked together with the restart becomes a stop before the restart,
        // and both flags are consumed here.
        const bool stopFirst = Has(kStopListenAsked | kDisconnectAsked);
        Clear(kStopListenAsked | kDisconnectAsked);
        DeferredRestart(stopFirst);
    } else if (Take(kDisconnectAsked)) {
        FTimeout->Disable();
        if (Take(kStopListenAsked)) {
            DeferredStop();
        } else {
            Disconnect();
        }
    }
}

// kConnectingFired lets OnConnecting fire once per cycle. CallDisconnecting takes the flag back,
// so OnDisconnecting fires only after OnConnecting did.
void TLcConnection::CallConnecting()
{
    if (Has(kConnectingFired)) {
        return;
    }
    Set(kConnectingFired);
    if (!InEvent([this] { TriggerConnecting(); })) {
        // On a true result from InEvent, nothing more of this object is touched; otherwise the
        // timeout learns of the connecting step.
        FTimeout->Connecting();
    }
}

void TLcConnection::TriggerConnecting() { FireEvent(OnConnecting, this); }

void TLcConnection::CallConnect()
{
    if (Has(kConnectFired)) {
        return;
    }
    Set(kConnectFired);
    if (!InEvent([this] { TriggerConnect(); })) {
        FTimeout->Connect();
    }
}

void TLcConnection::TriggerConnect() { FireEvent(OnConnect, this); }

void TLcConnection::CallDisconnecting()
{
    if (!Take(kConnectingFired)) {
        return;
    }
    InEvent([this] { TriggerDisconnecting(); });
}

void TLcConnection::TriggerDisconnecting() { FireEvent(OnDisconnecting, this); }

// kConnectFired pairs OnDisconnect with an earlier OnConnect. The closing hold makes IsClosing
// true while OnDisconnect runs.
void TLcConnection::CallDisconnect()
{
    if (!Take(kConnectFired)) {
        return;
    }
    InEvent([this] { TriggerDisconnect(); }, THold::kClosingEvent);
}

void TLcConnection::TriggerDisconnect() { FireEvent(OnDisconnect, this); }

// The timeout is told first, then the provider's last write is added to the total. For example,
// writes of 100 and then 50 leave FLastWrite at 50 and FTotalWritten at 150.
void TLcConnection::CallDataOut()
{
    FTimeout->DataOut();
    if (FProvider) {
        FLastWrite = FProvider->LastWrite();
        FTotalWritten += FLastWrite;
    }
    InEvent([this] { TriggerDataOut(); });
}

void TLcConnection::TriggerDataOut() { FireEvent(OnDataOut, this); }

void TLcConnection::CallDataIn()
{
    FTimeout->DataIn();
    if (FProvider) {
        FLastRead = FProvider->LastRead();
        FTotalRead += FLastRead;
    }
    InEvent([this] { TriggerDataIn(); });
}

void TLcConnection::TriggerDataIn() { FireEvent(OnDataIn, this); }

void TLcConnection::CallLastWrite()
{
    InEvent([this] { TriggerLastWrite(); });
}

void TLcConnection::CallDataSent()
{
    // FTotalWritten is reset by SetParams, so OnDataSent fires only once something has been
    // written since the last setup. OnReadyToSend fires only while the connection is not closing.
    if (FTotalWritten > 0) {
        FTimeout->DataSent();
    }
    InEvent([this] {
        if (FTotalWritten > 0) {
            TriggerDataSent();
        }
        if (!IsClosing()) {
            TriggerReadyToSend();
        }
    });
}

void TLcConnection::TriggerDataSent() { FireEvent(OnDataSent, this); }

void TLcConnection::TriggerReadyToSend() { FireEvent(OnReadyToSend, this); }

void TLcConnection::CallDataReceived()
{
    InEvent([this] { TriggerDataReceived(); });
}

void TLcConnection::TriggerDataReceived() { FireEvent(OnDataReceived, this); }

void TLcConnection::CallException(const Exception& e)
{
    InEvent([&] { TriggerException(e); });
}

void TLcConnection::TriggerException(const Exception& e) { FireEvent(OnException, this, e); }

// Turns the provider's error text into an ELcConnection thrown from inside the provider's call.
void TLcConnection::RaiseProviderError(const std::string& text) { throw ELcConnection(text); }

// ---- the provider ----

void TLcConnection::ReleaseProvider()
{
    if (!FProvider) {
        return;
    }
    // Triggers are cleared first, so the provider's end does not reach TriggerReadyToRelease.
    // Unlike Release, this drops the provider and leaves this object alive.
    ClearTriggers();
    LetProviderGo();
}

// Pushes the address, port and thread kind into the provider, then zeroes the traffic counters.
// This runs before every Listen and for each new client copy.
void TLcConnection::SetParams()
{
    if (FProvider != nullptr) {
        FProvider->SetAddr(ServerAddr);
        FProvider->SetPort(ServerPort);
        FProvider->SetMultiThreaded(FMultiThreaded);
    }
    FTotalRead = 0;
    FTotalWritten = 0;
    FLastRead = 0;
    FLastWrite = 0;
}

// Every callback bound here has an empty counterpart in ClearTriggers, and the two lists must stay
// in step.
void TLcConnection::SetTriggers()
{
    TLcConnectionProvider* p = FProvider.get();
    if (p == nullptr) {
        return;
    }
    using TC = TLcConnection;
    p->OnError = TLcProviderErrorText(this, &TC::RaiseProviderError);
    p->OnAfterEvents = TLcProviderNotify(this, &TC::TriggerAfterEvents);
    p->OnOpening = TLcProviderNotify(this, &TC::TriggerOpening);
    p->OnReadyToRelease = TLcProviderNotify(this, &TC::TriggerReadyToRelease);
    p->OnConnecting = TLcProviderNotify(this, &TC::CallConnecting);
    p->OnConnect = TLcProviderNotify(this, &TC::CallConnect);
    p->OnDisconnecting = TLcProviderNotify(this, &TC::CallDisconnecting);
    p->OnDisconnect = TLcProviderNotify(this, &TC::CallDisconnect);
    p->OnDataSent = TLcProviderNotify(this, &TC::CallDataSent);
    p->OnDataOut = TLcProviderNotify(this, &TC::CallDataOut);
    p->OnDataIn = TLcProviderNotify(this, &TC::CallDataIn);
    p->OnLastWrite = TLcProviderNotify(this, &TC::CallLastWrite);
    p->OnDataReceived = TLcProviderNotify(this, &TC::CallDataReceived);
    p->OnDataLost = TLcProviderNotify(this, &TC::TriggerDataLost);
    p->OnException = TLcProviderException(this, &TC::CallException);
}

void TLcConnection::ClearTriggers()
{
    TLcConnectionProvider* p = FProvider.get();
    if (p == nullptr) {
        return;
    }
    p->OnError = {};
    p->OnAfterEvents = {};
    p->OnOpening = {};
    p->OnReadyToRelease = {};
    p->OnConnecting = {};
    p->OnConnect = {};
    p->OnDisconnecting = {};
    p->OnDisconnect = {};
    p->OnDataSent = {};
    p->OnDataOut = {};
    p->OnDataIn = {};
    p->OnLastWrite = {};
    p->OnDataReceived = {};
    p->OnDataLost = {};
    p->OnException = {};
}

// ---- addresses and counts ----

std::string TLcConnection::PeerAddr() { return FProvider != nullptr ? FProvider->PeerAddr() : std::string(); }
std::string TLcConnection::PeerPort() { return FProvider != nullptr ? FProvider->PeerPort() : std::string(); }
// Without a provider, the local address and port fall back to the configured ServerAddr and
// ServerPort.
std::string TLcConnection::LocalAddr() { return FProvider != nullptr ? FProvider->LocalAddr() : ServerAddr; }
std::string TLcConnection::LocalPort() { return FProvider != nullptr ? FProvider->LocalPort() : ServerPort; }

int32_t TLcConnection::ConnectionCount() const
{
    return ReadUnderLock([] { return gServerCount + gClientCount; });
}

int32_t TLcConnection::ClientConnectionCount() const
{
    return ReadUnderLock([] { return gClientCount; });
}

int32_t TLcConnection::ServerConnectionCount() const
{
    return ReadUnderLock([] { return gServerCount; });
}

// ---- jobs and threads ----

bool TLcConnection::PostJob(TObject* job, bool highPriority)
{
    // A null job is refused. Without a provider, a single-threaded connection runs the job at once
    // and a multi-threaded one refuses it. On false the caller still owns the job, as PostEvent
    // shows.
    if (job == nullptr) {
        return false;
    }
    if (FProvider != nullptr) {
        return FProvider->PostJob(job, highPriority);
    }
    return !FMultiThreaded && LcRunJobAtOnce(job);
}

bool TLcConnection::PostEvent(const TLcNotifyEvent& event)
{
    // The job is deleted here only when no queue took it.
    auto* job = new TLcConEventJob(this, event);
    if (!PostJob(job)) {
        delete job;
        return false;
    }
    return true;
}

bool TLcConnection::InMainThread()
{
    // A single-threaded connection always counts as on the main thread.
    if (!FMultiThreaded) {
        return true;
    }
    return FProvider != nullptr ? FProvider->InMainThread() : TLcThread::InMainThread();
}

bool TLcConnection::InsideThread()
{
    // Without a provider, a single-threaded connection counts as inside its thread and a
    // multi-threaded one never does.
    return FProvider != nullptr ? FProvider->InsideThread() : !FMultiThreaded;
}

// Main-thread runs are counted, and the count is lowered on both the normal and the exception
// path. MayWaitForWorkers reads this depth.
void TLcConnection::TSyncCallBase::Run()
{
    const bool onMain = TLcThread::InMainThread();
    if (onMain) {
        ++gMainSyncDepth;
    }
    try {
        Call();
    } catch (...) {
        if (onMain) {
            --gMainSyncDepth;
        }
        throw;
    }
    if (onMain) {
        --gMainSyncDepth;
    }
}

// Returns false without a provider; otherwise it returns whatever the provider's Sync reports for
// running call on its thread.
bool TLcConnection::SyncCall(TSyncCallBase& call)
{
    if (FProvider == nullptr) {
        return false;
    }
    return FProvider->Sync(TEvent<>(&call, &TSyncCallBase::Run));
}

std::string TLcConnection::Read()
{
    std::string text = FProvider != nullptr ? FProvider->Read() : std::string();
    // The timeout hears of received data only when Read returned some.
    if (!text.empty()) {
        FTimeout->DataReceived();
    }
    return text;
}

void TLcConnection::Write(std::string text)
{
    // The timeout is told of the send even when there is no provider to write to.
    FTimeout->DataSend();
    if (FProvider != nullptr) {
        FProvider->WriteBody(std::move(text), true);
    }
}

TLcThread* TLcConnection::TimeoutJobQueue() { return FProvider != nullptr ? FProvider->GetThread() : nullptr; }

// The flag is set before the disconnect, and DoDeferredWork clears it when a release is processed.
void TLcConnection::TimedOut()
{
    Set(kTimedOut);
    InternalDisconnect();
}

// ============================================================================================
// TLcServer
// ============================================================================================

TLcServer::TLcServer(TComponent* owner) : TLcConnection(owner), FRestartOn(std::make_unique<TLcRestartParam>()) {}

// Shutdown runs here, while the server's own members are still whole, before the base destructor
// unlinks and releases.
TLcServer::~TLcServer()
{
    RunAtDestroy("TLcServer.Destroy", [this] { Shutdown(); });
}

void TLcServer::Shutdown()
{
    // The exchange makes Shutdown run once; a second call or the base destructor finds Ending
    // already set.
    if (FLife.exchange(TLcLife::Ending) == TLcLife::Ending) {
        return;
    }
    CancelRestart();
    TLcConnectionProvider* provider = FProvider.get();
    // The waiting path is taken only by a top-level listener that is multi-threaded and allowed to
    // block. Every other case drops the provider at once through ReleaseProvider.
    if (provider != nullptr && Parent() == nullptr && FMultiThreaded && MayWaitForWorkers()) {
        // The provider works on pool workers: stop it, let it end on its own queue and wait
        // until it is gone and every client connection with it. Its triggers stay bound
        // meanwhile: this object is still whole, and its events (listen stop, client
        // disconnects) still reach the application.
        const uint64_t deadline = plat::MonotonicMs() + uint64_t{FStopWaitSeconds} * 1000u;
        FProviderGone = false;
        // The provider's end sets FProviderGone instead of freeing this object through
        // TriggerReadyToRelease.
        provider->OnReadyToRelease = TLcProviderNotify(this, &TLcServer::ProviderGone);
        // A provider that is already closed is only released, not disconnected again.
        if (provider->GetState() != kLcStateClosed) {
            provider->Disconnect();
        }
        provider->Release();
        if (!WaitForStop(deadline, &TLcServer::ProviderGoneAndNoClients)) {
            Log("TLcServer.Shutdown gave up waiting after " + std::to_string(FStopWaitSeconds) + " s: " +
                    std::to_string(ClientCount()) + " connections left" +
                    (FProviderGone ? std::string() : std::string(", the listener still open")),
                kLogError);
        }
        if (!FProviderGone) {
            ClearTriggers();  // it outlived the wait: it must not call into a freed object
        }
        (void)FProvider.release();  // it ends on its own queue
    } else {
        ReleaseProvider();
    }
    // Client copies still linked lose their parent, so their destructors do not touch this
    // server's list.
    ForgetClients();
}

// Blocking is refused off the main thread, inside a main-thread sync call, or on a worker of the
// provider's own queue, because in each case the thread being waited for could be this one.
bool TLcServer::MayWaitForWorkers()
{
    if (!TLcThread::InMainThread() || gMainSyncDepth.load() > 0) {
        return false;
    }
    TLcThread* queue = FProvider != nullptr ? FProvider->GetThread() : nullptr;
    return queue == nullptr || !queue->InWorker();
}

// Loops until done reports true or the deadline passes. Each round re-arms FStopEvent and waits
// for the remaining whole seconds.
bool TLcServer::WaitForStop(uint64_t deadlineMs, bool (TLcServer::*done)())
{
    while (!(this->*done)()) {
        const uint64_t now = plat::MonotonicMs();
        if (now >= deadlineMs) {
            return false;
        }
        // The event is reset before done is tested again, so a signal that arrives between the
        // first test and the reset is not lost.
        FStopEvent->ResetEvent();
        if ((this->*done)()) {
            break;
        }
        // The remaining time is rounded up to whole seconds: 1500 ms left waits 2 s, and 1 ms left
        // waits 1 s.
        const auto seconds = static_cast<uint32_t>((deadlineMs - now + 999) / 1000);
        if (!WaitForWithMessages(*FStopEvent, seconds)) {
            return (this->*done)();  // the time is up, or the program is quitting
        }
    }
    return true;
}

// A stop-and-wait is over when a stop was seen, the provider is closed or gone, and every client
// has unlinked.
bool TLcServer::ListenerClosed()
{
    return FStopSeen.load() && (FProvider == nullptr || FProvider->GetState() == kLcStateClosed) && ClientCount() == 0;
}

// The condition Shutdown waits for: the provider reported its end and no client remains linked.
bool TLcServer::ProviderGoneAndNoClients() { return FProviderGone.load() && ClientCount() == 0; }

// Called as the provider's last act before it ends, so this server may be freed by the waiter
// right after.
void TLcServer::ProviderGone()
{
    SignalStop(&FProviderGone, true);  // the last touch: the waiter may free this object now
}

void TLcServer::SignalStop(std::atomic<bool>* flag, bool value)
{
    // The event is taken before the flag is set and held while it is set: a waiter that sees
    // either may free this object at once.
    const std::shared_ptr<TLcEvent> event = FStopEvent;
    if (flag != nullptr) {
        flag->store(value);
    }
    event->SetEvent();
}

void TLcServer::ForgetClients()
{
    std::lock_guard<std::mutex> lock(gLinks);
    // gLinks is held, so a client's destructor cannot unlink itself at the same moment.
    for (TLcServer* client : FClients) {
        client->FParent = nullptr;
    }
    FClients.clear();
}

// Counts linked clients under gLinks. Client destructors remove themselves, so the count falls as
// clients end.
int TLcServer::ClientCount() const
{
    std::lock_guard<std::mutex> lock(gLinks);
    return static_cast<int>(FClients.size());
}

// Only a top-level server holds a provider built for one thread kind. Its provider is dropped so
// the next Listen makes one of the new kind, and the change is refused while listening.
void TLcServer::SetMultiThreaded(bool value)
{
    if (value == FMultiThreaded) {
        return;
    }
    if (Parent() == nullptr && FProvider != nullptr) {
        if (IsListening()) {
            throw ELcConnection("Can not change MultiThreaded after Listen.");
        }
        ReleaseProvider();
    }
    TLcConnection::SetMultiThreaded(value);
}

// Copies the address, thread kind, timeout settings and the handlers listed. OnRestart,
// OnListenError and FRestartOn are not copied.
void TLcServer::CopyFrom(TLcServer* source)
{
    ServerAddr = source->ServerAddr;
    ServerPort = source->ServerPort;
    FMultiThreaded = source->FMultiThreaded;
    Timeout()->Assign(source->Timeout());
    OnConnecting = source->OnConnecting;
    OnDisconnecting = source->OnDisconnecting;
    OnConnect = source->OnConnect;
    OnDisconnect = source->OnDisconnect;
    OnException = source->OnException;
    OnDataOut = source->OnDataOut;
    OnDataIn = source->OnDataIn;
    OnDataSent = source->OnDataSent;
    OnReadyToSend = source->OnReadyToSend;
    OnDataReceived = source->OnDataReceived;
    OnClientConnect = source->OnClientConnect;
    OnClientDisconnect = source->OnClientDisconnect;
    OnListenStart = source->OnListenStart;
    OnListenStop = source->OnListenStop;
}

// ---- listening ----

void TLcServer::Listen(bool restarting)
{
    // Inside an event, a Listen becomes a restart request, which DoDeferredWork runs at the end of
    // the batch; a pending release is dropped.
    if (InsideEvent()) {
        Set(kRestartAsked);
        Clear(kReleaseAsked);
        return;
    }
    // A client copy passes the call to its listener.
    if (TLcServer* parent = Parent()) {
        parent->Listen(restarting);
        return;
    }
    if (FProvider == nullptr) {
        CreateProvider();
    }
    // Parameters are pushed on every Listen, so changes to the address or port take effect. Only a
    // server provider is asked to listen.
    SetParams();
    if (auto* provider = dynamic_cast<TLcServerProvider*>(FProvider.get())) {
        provider->Listen(restarting);
    }
}

void TLcServer::StopListen()
{
    // A multi-threaded stop is sent to the provider at once. A client copy disconnects its
    // listener instead.
    if (FMultiThreaded && FProvider != nullptr) {
        if (TLcServer* parent = Parent()) {
            parent->Disconnect();
            return;
        }
        // The permission and the deadline are fixed before the disconnect, and the result of the
        // wait is not checked.
        const bool wait = MayWaitForWorkers();
        const uint64_t deadline = plat::MonotonicMs() + uint64_t{FStopWaitSeconds} * 1000u;
        // A provider that does not listen reports no end of a stop: only clients are waited for.
        FStopSeen = FProvider->GetState() == kLcStateClosed;
        FProvider->Disconnect();
        if (wait) {
            WaitForStop(deadline, &TLcServer::ListenerClosed);
        }
        return;
    }
    // Single-threaded path: a client stops its listener, and inside an event the stop waits for
    // DoDeferredWork with kStopListenAsked set.
    if (TLcServer* parent = Parent()) {
        parent->Disconnect();
        return;
    }
    if (DeferDisconnect(true)) {
        return;
    }
    if (FProvider != nullptr) {
        FProvider->Disconnect();
    }
}

// A client copy never counts as listening. For a listener, both the listening and the connected
// state count.
bool TLcServer::IsListening()
{
    if (Parent() != nullptr || FProvider == nullptr || IsClosing()) {
        return false;
    }
    const uint8_t state = FProvider->GetState();
    return state == kLcStateListening || state == kLcStateConnected;
}

// Adds the listener's callbacks on top of the base ones, only when the provider is a server
// provider; ClearTriggers mirrors this list.
void TLcServer::SetTriggers()
{
    TLcConnection::SetTriggers();
    if (auto* p = dynamic_cast<TLcServerProvider*>(FProvider.get())) {
        using TS = TLcServer;
        p->OnNewProvider = TLcProviderNew(this, &TS::NewProvider);
        p->OnClientConnecting = TLcProviderNotify(this, &TS::CheckClientLimits);
        p->OnClientConnect = TLcProviderNotify(this, &TS::CallClientConnect);
        p->OnClientDisconnect = TLcProviderNotify(this, &TS::CallClientDisconnect);
        p->OnListenStart = TLcProviderNotify(this, &TS::CallListenStart);
        p->OnListenStop = TLcProviderNotify(this, &TS::CallListenStop);
        p->OnListenError = TLcProviderException(this, &TS::CallListenError);
        p->OnListenLost = TLcProviderNotify(this, &TS::CallListenLost);
    }
}

void TLcServer::ClearTriggers()
{
    TLcConnection::ClearTriggers();
    if (auto* p = dynamic_cast<TLcServerProvider*>(FProvider.get())) {
        p->OnNewProvider = {};
        p->OnClientConnecting = {};
        p->OnClientConnect = {};
        p->OnClientDisconnect = {};
        p->OnListenStart = {};
        p->OnListenStop = {};
        p->OnListenError = {};
        p->OnListenLost = {};
    }
}

void TLcServer::TriggerAfterEvents()
{
    // The end of a listener's batch may end a stop-and-wait; the signal is the last touch.
    THold hold(*this, THold::kPlain);
    TLcConnection::TriggerAfterEvents();
    // If ending the hold freed this object, nothing more may be touched.
    if (hold.End()) {
        return;
    }
    // A top-level listener records whether its provider is closed and wakes StopListen's wait for
    // ListenerClosed.
    if (Parent() == nullptr) {
        SignalStop(&FStopSeen, FProvider == nullptr || FProvider->GetState() == kLcStateClosed);
    }
}

// ---- client connections ----

void TLcServer::CheckClientLimits()
{
    // Throwing refuses the incoming client. The total limit is checked before the server limit, so
    // a client is refused once gServerCount reaches kLcMaxServerConnections.
    UnderUnitLock([] {
        if (gServerCount + gClientCount >= kLcMaxConnections) {
            throw EClientLimitReached("Total connection limit reached.");
        }
        if (gServerCount >= kLcMaxServerConnections) {
            throw EClientLimitReached("Server connection limit reached.");
        }
    });
}

void TLcServer::NewProvider(TLcConnectionProvider*& provider)
{
    // The copy must be of exactly this class, because it replaces the listener for one client.
    TLcServer* client = CopyOf();
    Assert(client != nullptr && typeid(*client) == typeid(*this),
           "TLcServer.NewProvider: CopyOf must make an object of the server's own class.");
    {
        // The client is linked before its provider exists, so ClientCount and the stop waits
        // include it from the start.
        std::lock_guard<std::mutex> lock(gLinks);
        client->FParent = this;
        FClients.push_back(client);
    }
    // CopyFrom runs after CreateProvider, and SetParams then pushes the copied address, port and
    // thread kind into the new provider. On failure, deleting the client unlinks it through its
    // destructor.
    try {
        provider = client->CreateProvider();
        client->CopyFrom(this);
        client->SetParams();
    } catch (...) {
        provider = nullptr;
        delete client;
        throw;
    }
}

void TLcServer::CallClientConnect()
{
    // kClientCounted makes the increment happen once per client; CallClientDisconnect takes the
    // flag and lowers the count.
    if (Has(kClientCounted)) {
        return;
    }
    UnderUnitLock([] { ++gServerCount; });
    Set(kClientCounted);
    // The timeout starts on the client's thread kind and is told that the client is connecting.
    Timeout()->Start(FMultiThreaded);
    Timeout()->Connecting();
    CallClientConnectEvent();
}

void TLcServer::CallClientConnectEvent()
{
    if (Has(kClientConnectFired)) {
        return;
    }
    Set(kClientConnectFired);
    InEvent([this] { TriggerClientConnect(); });
}

void TLcServer::TriggerClientConnect() { FireEvent(OnClientConnect, this); }

void TLcServer::CallClientDisconnect()
{
    if (!Take(kClientCounted)) {
        return;
    }
    // After the unit has ended, UnderUnitLock throws, and the count no longer exists to lower.
    try {
        UnderUnitLock([] { --gServerCount; });
    } catch (const EClientLimitReached&) {
        // the unit has ended: nothing is counted any more
    }
    // OnClientDisconnect fires only for a client whose OnClientConnect fired. On a true result
    // from InEvent, the timeout is not touched.
    if (Take(kClientConnectFired)) {
        if (InEvent([this] { CallClientDisconnectEvent(); })) {
            return;
        }
    }
    Timeout()->Stop();
}

void TLcServer::CallClientDisconnectEvent() { TriggerClientDisconnect(); }

void TLcServer::TriggerClientDisconnect() { FireEvent(OnClientDisconnect, this); }

// ---- listen events ----

void TLcServer::CallListenStart()
{
    InEvent([this] { TriggerListenStart(); });
}

void TLcServer::TriggerListenStart() { FireEvent(OnListenStart, this); }

void TLcServer::CallListenStop()
{
    // The closing hold makes IsClosing true while OnListenStop runs.
    InEvent([this] { TriggerListenStop(); }, THold::kClosingEvent);
}

void TLcServer::TriggerListenStop() { FireEvent(OnListenStop, this); }

void TLcServer::CallListenLost()
{
    if (InEvent([this] { TriggerListenLost(); }, THold::kClosingEvent)) {
        return;
    }
    // After OnListenLost, a restart is asked when configured and no release is pending;
    // DoDeferredWork carries it out at the end of the batch.
    if (FRestartOn->ListenLost && !Has(kReleaseAsked)) {
        Set(kRestartAsked);
    }
}

void TLcServer::TriggerListenLost() { FireEvent(OnListenLost, this); }

void TLcServer::CallListenError(const Exception& e)
{
    if (InEvent([&] { TriggerListenError(e); }, THold::kClosingEvent)) {
        return;
    }
    // A restart is asked only once: not when a restart or release is already flagged or a timed
    // restart is pending. Without restart and without a handler, the error is raised again as
    // ELcConnection.
    if (FRestartOn->ListenError) {
        if (!Has(kRestartAsked | kReleaseAsked) && !FRestartPending) {
            Set(kRestartAsked);
        }
    } else if (!OnListenError) {
        throw ELcConnection(e.Message());
    }
}

void TLcServer::TriggerListenError(const Exception& e)
{
    FireEvent(OnListenError, this, e);
}

// ---- restart ----

void TLcServer::Restart(int32_t wait)
{
    // Inside an event, the restart becomes a flag for DoDeferredWork, which replaces any pending
    // release.
    if (InsideEvent()) {
        Set(kRestartAsked);
        Clear(kReleaseAsked);
        return;
    }
    // The exchange lets only the first call arm a restart; later calls do nothing until DoRestart
    // clears FRestartPending.
    if (ShuttingDown() || FRestartPending.exchange(true)) {
        return;
    }
    if (FMultiThreaded && FProvider == nullptr && OnOwnThread()) {
        // The restart step runs on the provider's queue: it is made here, on the thread that
        // may make it.
        CreateProvider();
        SetParams();
    }
    // A wait of zero or less restarts at once.
    if (wait <= 0) {
        DoRestart();
        return;
    }
    // The wait is clamped so that its milliseconds fit in int32: 2147483 s at most, and 5 s
    // becomes 5000 ms.
    constexpr int32_t kMaxWaitSeconds = std::numeric_limits<int32_t>::max() / 1000;
    TLcTimer::Enable(RestartTimer(), std::min(wait, kMaxWaitSeconds) * 1000, false, true,
                     TLcTimerMethod(this, &TLcServer::DoRestart));
}

// True only on a worker of the provider's queue; false without a provider or queue.
bool TLcServer::InOwnQueue()
{
    TLcThread* queue = FProvider != nullptr ? FProvider->GetThread() : nullptr;
    return queue != nullptr && queue->InWorker();
}

bool TLcServer::PostRestart()
{
    auto* job = new TLcRestartJob(this);
    if (PostJob(job)) {
        return true;
    }
    // A job no queue took is ended through Kill, not deleted directly.
    job->Kill();
    return false;
}

void TLcServer::DoRestart()
{
    if (ShuttingDown()) {
        return;
    }
    // The step runs where the server's events run: a multi-threaded server's on its queue
    // (also when it is asked for on the main thread, so that a listen that follows cannot hand
    // the server to a queue while this step still uses it). No queue takes the step only when
    // the pool has closed: the program is ending, and the restart with it.
    if (FMultiThreaded ? !InOwnQueue() : !OnOwnThread()) {
        // The step is moved to the right thread. If no queue takes it, the pending restart is
        // dropped so that a later Restart can arm again.
        if (!PostRestart()) {
            FRestartPending = false;
        }
        return;
    }
    // Only the first run for one request proceeds, so a timer firing and a posted job cannot both
    // restart. Clearing the flag first also lets RestartNow arm a new restart.
    if (!FRestartPending.exchange(false)) {
        return;
    }
    // The hold keeps this object alive through RestartNow, whose events may ask for a release.
    THold hold(*this, THold::kPlain);
    try {
        RestartNow();
    } catch (const Exception& e) {
        // A failed restart reaches the application as OnException instead of escaping the queue or
        // timer.
        CallException(e);
    }
    if (hold.End()) {
        return;
    }
    // Whatever OnRestart asked for is due now: no provider batch follows this step.
    if (Has(kReleaseAsked | kRestartAsked | kDisconnectAsked | kBatchEnded)) {
        // kBatchEnded is included because a batch end seen inside an event left its work undone.
        TriggerAfterEvents();
    }
}

// Stops listening if needed. While the provider is not yet closed, the step is retried after at
// least 1 s, so a Wait of 0 becomes 1. Only then does OnRestart fire, followed by Listen.
void TLcServer::RestartNow()
{
    auto state = [this] { return FProvider != nullptr ? FProvider->GetState() : kLcStateClosed; };
    if (state() == kLcStateListening) {
        StopListen();
    }
    if (state() != kLcStateClosed) {
        Restart(FRestartOn->Wait <= 0 ? 1 : FRestartOn->Wait);
        return;
    }
    if (InEvent([this] { TriggerRestart(); })) {
        return;
    }
    // A server that began to go while OnRestart ran does not listen again.
    if (!Has(kReleaseAsked | kRestartAsked) && !ShuttingDown()) {
        Listen(true);
    }
}

void TLcServer::TriggerRestart() { FireEvent(OnRestart, this); }

void TLcServer::DeferredRestart(bool stopFirst)
{
    // A client copy restarts its listener, using the listener's own Wait.
    TLcServer* target = Parent() != nullptr ? Parent() : this;
    if (stopFirst) {
        target->StopListen();
    }
    target->Restart(target->FRestartOn->Wait);
}

// ============================================================================================
// Unit start and end
// ============================================================================================

void InitializeLcConn()
{
    // The unit is reference-counted: only the first call sets up the timer unit, the counts and
    // the lock.
    if (gUnitRefs++ > 0) {
        return;
    }
    InitializeLcTimer();
    gServerCount = 0;
    gClientCount = 0;
    gLock = new TLcCritSec;
}

void FinalizeLcConn()
{
    // Calls beyond the matching starts are ignored, and only the last one tears down. The pool
    // closes first, then the lock goes, so later count changes throw and reads go unlocked; the
    // timer unit ends last.
    if (gUnitRefs == 0 || --gUnitRefs > 0) {
        return;
    }
    CloseThreadPool();
    delete gLock.exchange(nullptr);
    FinalizeLcTimer();
}

// Overwrites both counts under the unit lock, and throws EClientLimitReached once the unit has
// ended.
void SetLcConnectionCounts(int32_t serverConnections, int32_t clientConnections)
{
    UnderUnitLock([&] {
        gServerCount = serverConnections;
        gClientCount = clientConnections;
    });
}
