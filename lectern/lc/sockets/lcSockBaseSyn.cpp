/*
 * Runs the blocking socket through a job queue of its own, a TLcSockSynThread. The owner's calls
 * (Listen, Connect, Sync, SendStr, Close, Release) post internal codes, each one of ten shared
 * TBaseSockMessage objects. ExecMessage does the blocking work on the queue a step at a time and
 * re-posts the loop codes, so close and release get their turn between steps. Results come back as
 * report codes through Report, and DoMessage turns them into states and events. Buffers, counters
 * and addresses pass between threads under FLock; the socket is freed when its queue ends, or at
 * once when it never had one.
 */
#include "lectern/lc/sockets/lcSockBaseSyn.h"

#include "classlib/Platform.h"
#include "lectern/lc/base/lcLog.h"
#include "lectern/lc/sockets/lcWinSocket.h"

#include <array>
#include <memory>
#include <mutex>

namespace {

constexpr int kSynMessageCount = 10;

// The shared messages of all blocking sockets; gMessagesLock guards filling and freeing them.
// MakeMessages fills only empty slots, so calling it twice does no harm.
std::array<std::unique_ptr<TBaseSockMessage>, kSynMessageCount> gMessages;
std::mutex gMessagesLock;

void MakeMessages()
{
    std::lock_guard<std::mutex> guard(gMessagesLock);
    for (int code = 0; code < kSynMessageCount; ++code) {
        if (!gMessages[code]) {
            gMessages[code] = std::make_unique<TBaseSockMessage>(code);
        }
    }
}

// The shared message of a code; made on first use when the unit was not started explicitly.
TBaseSockMessage* SynMessage(int code)
{
    // Example: code 10 raises "Unknown ID 10".
    if (code < 0 || code >= kSynMessageCount) {
        throw Exception("Unknown ID " + std::to_string(code));
    }
    if (!gMessages[code]) {
        MakeMessages();
    }
    return gMessages[code].get();
}

}  // namespace

// The queue of one blocking socket. Its end (release, or the pool closing) frees the socket.
class TLcSockSynThread : public TLcThread {
public:
    explicit TLcSockSynThread(TLcSocketBaseSyn* socket) : FSocket(socket) {}

protected:
    // ThreadEnded clears the socket's FSynThread before the delete, so the socket's destructor
    // takes its normal path rather than the one for a socket that still has a queue.
    ~TLcSockSynThread() override
    {
        TLcSocketBaseSyn* socket = FSocket;
        FSocket = nullptr;
        if (socket == nullptr) {
            return;
        }
        RunAtBoundary(kLogError, "TLcSockSynThread.Destroy", [socket] {
            socket->ThreadEnded();
            delete socket;
        });
    }

    // ExecMessage answers true only for the release code; passing that on as finished lets the
    // queue end, and its end frees the socket.
    bool RunJob() override
    {
        TObject* job = CurrentJob();
        if (auto* message = dynamic_cast<TBaseSockMessage*>(job)) {
            bool finished = false;
            const auto context = [message] {
                return "TLcSockSynThread.RunJob Sock.Exec_Message(" + std::to_string(message->Code()) + ")";
            };
            if (!RunAtBoundary(kLogError, context,
                               [&] { finished = FSocket != nullptr && FSocket->ExecMessage(message->Code()); })) {
                // The owner still holds the socket: it is told the socket is lost, and the
                // queue lives on until the owner releases it.
                if (FSocket != nullptr) {
                    // The loops stop re-posting once these flags are cleared, and the former
                    // listening state picks which loss is reported. Answering false keeps the
                    // queue alive.
                    FSocket->FReading = FSocket->FSending = false;
                    const bool listener = FSocket->FListening;
                    FSocket->FConnected = FSocket->FListening = false;
                    FSocket->Report(listener ? kSynRepListenerLost : kSynRepConnectionLost);
                }
                return false;
            }
            return finished;
        }
        bool finished = false;
        // Jobs that are not socket messages are run by the base queue.
        RunAtBoundary(kLogError,
                      [job] { return std::string("TLcSockSynThread.RunJob(") + (job ? job->ClassName() : "nil") + ")"; },
                      [&] { finished = TLcThread::RunJob(); });
        return finished;
    }

private:
    TLcSocketBaseSyn* FSocket;
};

// ---- unit start and end ---------------------------------------------------------------------

void InitializeLcSockBaseSyn() { MakeMessages(); }

void FinalizeLcSockBaseSyn()
{
    std::lock_guard<std::mutex> guard(gMessagesLock);
    for (auto& message : gMessages) {
        message.reset();
    }
}

// ---- life -----------------------------------------------------------------------------------

TLcSocketBaseSyn::TLcSocketBaseSyn() = default;

TLcSocketBaseSyn::~TLcSocketBaseSyn()
{
    if (FSynThread != nullptr) {
        // Only the queue's end frees a socket that has a queue; a destructor does not raise.
        Log("TLcSocketBaseSyn.Destroy: Destroy directly!?", kLogError);
        return;
    }
    FReading = FSending = FListening = FConnected = false;
    // The accepted sockets are swapped out under the lock and released outside it, because Release
    // can delete a socket at once. They are silenced first, so their events reach no owner.
    std::deque<TLcSocketBaseSyn*> accepted;
    {
        TLockGuard locked(FLock);
        accepted.swap(FAccepted);
    }
    for (TLcSocketBaseSyn* socket : accepted) {
        RunAtBoundary(kLogError, "TLcSocketBaseSyn.Destroy", [socket] {
            socket->SetSilent(true);
            socket->Release();
        });
    }
}

void TLcSocketBaseSyn::EnsureThread()
{
    // Made on the first Listen, Connect or StartNewSocket; a socket that is closed or released
    // before any of these has no queue.
    if (FSynThread == nullptr) {
        FSynThread = new TLcSockSynThread(this);
    }
}

void TLcSocketBaseSyn::PostInternal(int code)
{
    // The code is checked before the queue test, so an unknown code raises even without a queue.
    TBaseSockMessage* message = SynMessage(code);
    if (FSynThread == nullptr) {
        // No queue yet: only closing and releasing can come here, and both are done at once.
        if (code == kSynMsgRelease) {
            // The object is gone after this; the caller must not touch it. Codes other than close
            // and release are dropped while there is no queue.
            delete this;
        } else if (code == kSynMsgClose) {
            CloseSteps();
        }
        return;
    }
    TLcThread::PostJob(FSynThread, message);
}

// ---- the owner's side -----------------------------------------------------------------------

void TLcSocketBaseSyn::Listen()
{
    EnsureThread();
    FState = kSockOpened;   // under way: a failure is reported as a change from here
    PostInternal(kSynMsgListen);
}

void TLcSocketBaseSyn::Connect()
{
    EnsureThread();
    FState = kSockOpened;   // under way: a failure is reported as a change from here
    PostInternal(kSynMsgConnect);
}

void TLcSocketBaseSyn::StartNewSocket()
{
    EnsureThread();
    FState = kSockOpened;   // under way: a failure is reported as a change from here
    PostInternal(kSynMsgStartAccepted);
}

void TLcSocketBaseSyn::Close() { PostInternal(kSynMsgClose); }

void TLcSocketBaseSyn::Release()
{
    // A second call does nothing, so the release code is posted at most once.
    if (FReleased) {
        return;
    }
    FReleased = true;
    PostInternal(kSynMsgRelease);
}

TLcSocketBase* TLcSocketBaseSyn::GetNewSocket()
{
    // Hands out accepted sockets oldest first, or nullptr when none waits. A socket taken here is
    // no longer released by this socket's destructor.
    TLockGuard locked(FLock);
    if (FAccepted.empty()) {
        return nullptr;
    }
    TLcSocketBaseSyn* socket = FAccepted.front();
    FAccepted.pop_front();
    return socket;
}

void TLcSocketBaseSyn::Sync()
{
    {
        TLockGuard locked(FLock);
        // FReadNotified stays set until ReadLoop delivers data. Example: two Sync calls before any
        // data post one start-reading message.
        if (FReadNotified) {
            return;
        }
        FReadNotified = true;
    }
    PostInternal(kSynMsgStartReading);
}

int TLcSocketBaseSyn::ReceiveStr(std::string& Text)
{
    TLockGuard locked(FLock);
    // The swap hands over everything received so far; Text's former content goes into FReceived
    // and is cleared. The answer is the byte count, 0 when nothing arrived.
    Text.swap(FReceived);
    FReceived.clear();
    return static_cast<int>(Text.size());
}

int TLcSocketBaseSyn::SendStr(std::string Text)
{
    const int length = static_cast<int>(Text.size());
    bool start = false;
    {
        TLockGuard locked(FLock);
        // FQueuedCount counts bytes given to send and not yet reported as sent; DataOut reports
        // take them off again.
        FQueuedCount += length;
        if (FToSend.empty()) {
            FToSend = std::move(Text);
        } else {
            FToSend += Text;
        }
        // Only the first call while no send is under way posts start-sending; TakeSendBlock clears
        // FSendStarted once the queue is empty. Empty Text with nothing pending posts nothing.
        if (!FToSend.empty() && !FSendStarted) {
            FSendStarted = true;
            start = true;
        }
    }
    if (start) {
        PostInternal(kSynMsgStartSending);
    }
    return length;
}

int TLcSocketBaseSyn::BuffStr(const std::string& Text)
{
    TLockGuard locked(FLock);
    // Queues without starting a send: the bytes go out with the next SendStr, or when a running
    // SendLoop takes its next block.
    FToSend += Text;
    FQueuedCount += static_cast<int64_t>(Text.size());
    return static_cast<int>(Text.size());
}

std::string TLcSocketBaseSyn::GetPeerAddr()
{
    TLockGuard locked(FLock);
    return FPeerAddr;
}

std::string TLcSocketBaseSyn::GetPeerPort()
{
    TLockGuard locked(FLock);
    return FPeerPort;
}

std::string TLcSocketBaseSyn::GetLocalAddr()
{
    TLockGuard locked(FLock);
    return FLocalAddr;
}

std::string TLcSocketBaseSyn::GetLocalPort()
{
    TLockGuard locked(FLock);
    return FLocalPort;
}

std::string TLcSocketBaseSyn::GetLastErrorText()
{
    TLockGuard locked(FLock);
    return FErrorText;
}

void TLcSocketBaseSyn::DoMessage(int Code, int)
{
    switch (Code) {
    case kSynRepListening:
        FState = kSockListening;
        TriggerChangeState(FState);
        break;
    case kSynRepConnected:
        FState = kSockConnected;
        TriggerChangeState(FState);
        TriggerDataSent();
        break;
    case kSynRepClosed:
        // The close is reported only once, even when several close reports arrive.
        if (FState != kSockClosed) {
            FState = kSockClosed;
            TriggerChangeState(FState);
        }
        break;
    case kSynRepDataOut: {
        // Example: SendStr of 100 bytes sent as 60 and then 40 fires DataOut(60) with 40 left,
        // then DataOut(40) with 0 left and DataSent.
        if (FState != kSockConnected) {
            break;
        }
        int64_t count = 0;
        int64_t left = 0;
        {
            TLockGuard locked(FLock);
            count = FSentCount;
            FSentCount = 0;
            FQueuedCount -= count;
            left = FQueuedCount;
        }
        TriggerDataOut(static_cast<int>(count));
        if (left == 0) {
            TriggerDataSent();
        }
        break;
    }
    case kSynRepDataReceived: {
        if (FState != kSockConnected) {
            break;
        }
        int64_t count = 0;
        {
            TLockGuard locked(FLock);
            count = FReceivedCount;
            FReceivedCount = 0;
        }
        TriggerDataIn(static_cast<int>(count));
        TriggerDataReceived();
        break;
    }
    case kSynRepSessionAvailable: TriggerSessionAvailable(); break;
    case kSynRepListenError:
    case kSynRepConnectError:
    case kSynRepListenerLost:
    case kSynRepConnectionLost:
        if (FState != kSockClosed) {
            // The four report codes are taken as consecutive from kSynRepListenError in this
            // order. Example: kSynRepListenerLost gives index 2, so kSockListenerLost is reported
            // while the socket keeps kSockClosed as its state.
            static const TLcSockState kStates[] = {kSockListenError, kSockConnectError, kSockListenerLost, kSockConnectionLost};
            FState = kSockClosed;
            TriggerChangeState(kStates[Code - kSynRepListenError]);
        }
        break;
    default: break;
    }
}

// ---- reports ----------------------------------------------------------------------------------

void TLcSocketBaseSyn::Report(int code)
{
    // A socket with an owner's queue reports through it. Without one, the report runs at once on
    // the main thread or when no queue exists. Otherwise it is synchronized to the main thread.
    if (PostToSocketThread(code, 0)) {
        return;   // through the owner's queue (or dropped while silenced)
    }
    if (TLcThread::InMainThread() || FSynThread == nullptr) {
        DoMessage(code, 0);
        return;
    }
    // The synchronized method takes no argument, so the code travels in FSyncCode.
    FSyncCode = code;
    FSynThread->Sync(TThreadMethod(this, &TLcSocketBaseSyn::SyncReport));
}

void TLcSocketBaseSyn::SyncReport() { DoMessage(FSyncCode, 0); }

void TLcSocketBaseSyn::StoreError()
{
    // The text is fetched before locking, so the lock is held only for the assignment.
    const std::string text = SynErrorText();
    TLockGuard locked(FLock);
    FErrorText = text;
}

void TLcSocketBaseSyn::StoreAddresses(bool withPeer)
{
    const std::string localAddr = SynLocalAddr();
    const std::string localPort = SynLocalPort();
    // A listener stores no peer, so its peer fields become empty.
    const std::string peerAddr = withPeer ? SynPeerAddr() : std::string();
    const std::string peerPort = withPeer ? SynPeerPort() : std::string();
    TLockGuard locked(FLock);
    FLocalAddr = localAddr;
    FLocalPort = localPort;
    FPeerAddr = peerAddr;
    FPeerPort = peerPort;
}

// ---- the queue's side -------------------------------------------------------------------------

bool TLcSocketBaseSyn::ExecMessage(int code)
{
    switch (code) {
    case kSynMsgListen:
        if (FListening) {
            break;
        }
        // A requested restart waits kLcSynRelistenDelayMs before binding again, and only once per
        // request.
        if (RestartRequested()) {
            SetRestartRequested(false);
            plat::SleepMs(kLcSynRelistenDelayMs);
        }
        if (DoListen()) {
            FListening = FOpen = true;
            StoreAddresses(false);
            Report(kSynRepListening);
            PostInternal(kSynMsgAcceptLoop);
        } else {
            StoreError();
            Report(kSynRepListenError);
        }
        break;
    case kSynMsgAcceptLoop: {
        if (!FListening) {
            break;
        }
        // Negative means the listener failed, 0 that nobody came within kLcSynAcceptWaitMs,
        // positive that a connection waits. The loop re-posts itself after every pass until
        // FListening is cleared.
        const int waiting = WaitAccept(kLcSynAcceptWaitMs);
        if (waiting < 0) {
            FListening = false;
            StoreError();
            Report(kSynRepListenerLost);
            break;
        }
        if (waiting > 0) {
            if (TLcSocketBaseSyn* socket = GetNewSocketSyn()) {
                {
                    TLockGuard locked(FLock);
                    FAccepted.push_back(socket);
                }
                Report(kSynRepSessionAvailable);
            }
        }
        PostInternal(kSynMsgAcceptLoop);
        break;
    }
    case kSynMsgStartAccepted:
    case kSynMsgConnect: {
        if (FConnected) {
            break;
        }
        if (code == kSynMsgConnect && RestartRequested()) {
            SetRestartRequested(false);
            plat::SleepMs(kLcSynReconnectDelayMs);
        }
        if (code == kSynMsgStartAccepted ? StartNewSocketSyn() : DoConnect()) {
            FOpen = FConnected = true;
            // The send state is reset, so a new connection never resumes a block left from an
            // earlier one.
            FSendBlock.clear();
            FSendPos = 0;
            StoreAddresses(true);
            Report(kSynRepConnected);
        } else {
            StoreError();
            Report(kSynRepConnectError);
        }
        break;
    }
    case kSynMsgStartReading:
        if (!FReading) {
            FReading = true;
            ReadLoop();
        }
        break;
    case kSynMsgReadLoop: ReadLoop(); break;
    case kSynMsgStartSending:
        if (!FSending) {
            FSending = true;
            SendLoop();
        }
        break;
    case kSynMsgSendLoop: SendLoop(); break;
    case kSynMsgClose: CloseSteps(); break;
    case kSynMsgRelease: CloseSteps(); return true;
    default: throw Exception("Unknown ID " + std::to_string(code));
    }
    return false;
}

void TLcSocketBaseSyn::ReadLoop()
{
    if (!FReading) {
        return;
    }
    // A running send takes turns with reading: the read step is re-posted instead of run.
    if (FSending) {
        PostInternal(kSynMsgReadLoop);
        return;
    }
    std::string data;
    if (!ReceiveEx(data, kLcSynReceiveWaitMs)) {
        FReading = FConnected = false;
        StoreError();
        Report(kSynRepConnectionLost);
        return;
    }
    // An empty result means no data within the wait, so the read is tried again later.
    if (data.empty()) {
        PostInternal(kSynMsgReadLoop);
        return;
    }
    // Reading pauses after each delivery until the owner calls Sync again.
    FReading = false;
    {
        TLockGuard locked(FLock);
        FReceived += data;
        FReceivedCount += static_cast<int64_t>(data.size());
        FReadNotified = false;
    }
    Report(kSynRepDataReceived);
}

void TLcSocketBaseSyn::TakeSendBlock()
{
    TLockGuard locked(FLock);
    FSendBlock.swap(FToSend);
    FToSend.clear();
    if (FSendBlock.empty()) {
        FSendStarted = false;
    }
    // Positions count from 1. Example: a 10-byte block starts at 1; sending all 10 bytes makes it
    // 11, above the size, so the next block is taken.
    FSendPos = FSendBlock.empty() ? 0 : 1;
}

void TLcSocketBaseSyn::SendLoop()
{
    if (!FSending) {
        return;
    }
    if (FSendBlock.empty()) {
        TakeSendBlock();
    }
    if (FSendBlock.empty()) {
        FSending = false;
        return;
    }
    const int sent = SendEx(FSendBlock, FSendPos, kLcSynSendWaitMs);
    if (sent < 0) {
        FSending = FConnected = false;
        StoreError();
        Report(kSynRepConnectionLost);
        return;
    }
    FSendPos += static_cast<size_t>(sent);
    if (FSendPos > FSendBlock.size()) {
        FSendBlock.clear();
        TakeSendBlock();
    }
    if (!FSendBlock.empty()) {
        PostInternal(kSynMsgSendLoop);
    } else {
        FSending = false;
    }
    // DataOut is reported only when bytes actually left, never for a pass that sent none.
    if (sent > 0) {
        {
            TLockGuard locked(FLock);
            FSentCount += sent;
        }
        Report(kSynRepDataOut);
    }
}

void TLcSocketBaseSyn::CloseSteps()
{
    // FOpen makes DoClose run only once. Closed is reported only for a socket that was connected
    // or listening, so closing one that is still connecting reports nothing.
    if (FOpen) {
        FOpen = false;
        DoClose();
    }
    FReading = FSending = false;
    if (FConnected || FListening) {
        FConnected = FListening = false;
        Report(kSynRepClosed);
    }
}

void TLcSocketBaseSyn::ThreadEnded()
{
    // Nothing is reported here, because the queue that would carry the report is ending.
    FReading = FSending = FListening = FConnected = false;
    if (FOpen) {
        FOpen = false;
        DoClose();
    }
    FSynThread = nullptr;
}
