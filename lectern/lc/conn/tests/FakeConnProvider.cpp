/*
 * Runs a scripted provider for tests. Each operation becomes a step that either runs at once or is
 * posted as a TStepJob on the provider's own TLcThread, and each step fires the triggers a socket
 * provider would. A listener and the connections it accepts point at each other through FParent
 * and FClients under one global mutex, so either side can unlink while the other runs on another
 * queue. A step-depth counter and a release flag hold back the provider's delete until the
 * outermost step returns. A global counter tracks living TTestServer objects so tests can see what
 * is still alive.
 */
#include "FakeConnProvider.h"

#include <algorithm>
#include <atomic>

namespace {

// Atomic because client servers can be made and freed on queue threads while the main thread reads
// the count.
std::atomic<int> gLivingServers{0};

// Guards the links between fake listeners and their connections.
std::mutex gFakeLinks;

}  // namespace

TFakeJournal& ProviderJournal()
{
    // A function-local static, so one journal exists before the first provider notes a call and
    // serves every test.
    static TFakeJournal journal;
    return journal;
}

// A step of a provider as a job of its queue; a step that comes after the provider ended
// does nothing (jobs of one queue run one after another, so the flag needs no lock).
class TFakeProvider::TStepJob : public TLcJob {
public:
    // The job holds the shared flag rather than relying on the provider. The flag outlives a
    // deleted provider, and Run touches FProvider only while the flag is still true.
    TStepJob(TFakeProvider* provider, std::function<void()> step)
        : FProvider(provider), FAlive(provider->FAlive), FStep(std::move(step))
    {
    }
    bool Run(TLcThread*) override
    {
        if (*FAlive) {
            FProvider->RunStep(FStep);
        }
        return true;
    }
    void Kill() override { delete this; }

private:
    TFakeProvider* FProvider;
    std::shared_ptr<bool> FAlive;
    std::function<void()> FStep;
};

TFakeProvider::~TFakeProvider()
{
    *FAlive = false;
    SetClosing(true);
    // A connection leaves its listener; a listener that goes closes the connections it
    // still has, as a socket listener does.
    LeaveParent();
    // TakeClients detaches the whole list under the link lock. CloseAll then posts each close
    // without holding the lock, and no client can reach this provider through FParent any more.
    CloseAll(TakeClients());
    if (FQueue != nullptr) {
        FQueue->Stop();  // the queue ends after the job that runs now
    }
}

void TFakeProvider::Step(std::function<void()> step, bool highPriority)
{
    // Until Listen or Accept gives it a queue, even a multi-threaded provider runs its steps at
    // once.
    if (FQueue != nullptr) {
        TLcThread::PostJob(FQueue, new TStepJob(this, std::move(step)), highPriority);
    } else {
        RunStep(step);
    }
}

void TFakeProvider::RunStep(const std::function<void()>& step)
{
    // Nested steps raise the depth, and a release asked during any of them waits for depth zero.
    // For example, Disconnect's step (depth 1) calls InternalDisconnect, which runs its own step
    // (depth 2). End inside CloseClient then only sets FReleaseAsked, and the outer RunStep
    // deletes when the depth falls back to 0.
    ++FStepDepth;
    try {
        step();
    } catch (...) {
        --FStepDepth;
        throw;
    }
    // delete this is the last use of the object in this frame; callers such as TStepJob::Run do
    // not touch the provider afterwards.
    if (--FStepDepth == 0 && FReleaseAsked) {
        delete this;
    }
}

void TFakeProvider::Listen(bool restarting)
{
    // Noted before the step runs, so the journal shows the request even when the listen step does
    // nothing or fails.
    ProviderJournal().Note(restarting ? "listen restart" : "listen");
    // The listener's queue is made once; a later restart reuses it.
    if (MultiThreaded() && FQueue == nullptr) {
        FQueue = new TLcThread;
    }
    Step([this, restarting] { DoListen(restarting); });
}

void TFakeProvider::DoListen(bool restarting)
{
    // Only a closed provider starts listening, so a listen asked while already listening is
    // ignored.
    if (FState != kLcStateClosed) {
        return;
    }
    // One scripted failure is used up per attempt. The after-events trigger runs whether or not
    // the error trigger throws, so the event batch is ended on both paths.
    if (FailListens > 0) {
        --FailListens;
        try {
            TriggerListenError(Exception("bind failed"));
        } catch (...) {
            TriggerAfterEvents();
            throw;
        }
        TriggerAfterEvents();
        return;
    }
    FState = kLcStateListening;
    FListenStarted = true;
    // Arms the lost state. If the listener then closes without a Disconnect (which clears it),
    // CloseListener reports ListenLost.
    SetLost(true);
    FLocalAddr = Addr().empty() ? "0.0.0.0" : Addr();
    FLocalPort = Port();
    TriggerListenStart();
    TriggerAfterEvents();
}

void TFakeProvider::Accept()
{
    Step([this] {
        try {
            // The limit check refuses a client by throwing. Its message is recorded and no client
            // provider is made.
            TriggerClientConnecting();
        } catch (const Exception& e) {
            Refusals.push_back(e.Message());
            return;
        }
        auto* client = dynamic_cast<TFakeProvider*>(TriggerNewProvider());
        client->FIsClient = true;
        if (MultiThreaded()) {
            client->FQueue = new TLcThread;
        }
        {
            // The client is linked to this listener before its connect step runs, so a listener
            // close in between still finds and closes it.
            std::lock_guard<std::mutex> lock(gFakeLinks);
            client->FParent = this;
            FClients.push_back(client);
        }
        // The connect sequence runs as the client's own step, so with a queue its events fire on
        // the client's thread. The state is Connecting during the first triggers and Connected
        // before TriggerConnect.
        client->Step([client] {
            client->FState = kLcStateConnecting;
            client->TriggerClientConnect();
            client->TriggerConnecting();
            client->FState = kLcStateConnected;
            client->TriggerConnect();
            client->TriggerAfterEvents();
        });
    });
}

std::vector<TFakeProvider*> TFakeProvider::Clients()
{
    std::lock_guard<std::mutex> lock(gFakeLinks);
    // A copy is returned, so the caller can walk it while connections leave the real list.
    return FClients;
}

void TFakeProvider::Receive(const std::string& text)
{
    // text is captured by value because the step may run later on the queue, after the caller's
    // string is gone.
    Step([this, text] {
        FInbox += text;
        TriggerDataReceived();
        TriggerAfterEvents();
    });
}

std::string TFakeProvider::Read()
{
    std::string text;
    // The swap hands over everything buffered and leaves the inbox empty, so each received text is
    // read once.
    text.swap(FInbox);
    return text;
}

void TFakeProvider::LoseListener()
{
    Step([this] {
        // Lost stays true, so CloseListener fires ListenLost after ListenStop.
        SetLost(true);
        CloseListener();
    });
}

void TFakeProvider::Disconnect()
{
    ProviderJournal().Note("disconnect");
    // A scripted ignored Disconnect is still journalled but leaves the provider open, modelling a
    // provider that does not close when asked.
    if (IgnoreDisconnects > 0) {
        --IgnoreDisconnects;
        return;
    }
    Step([this] {
        // Cleared before the close, so a requested close reports no ListenLost.
        SetLost(false);
        InternalDisconnect();
    });
}

void TFakeProvider::InternalDisconnect()
{
    // Wrapped in RunStep so that when End is reached inside CloseClient, the delete waits until
    // this call has returned, even when the component calls it outside any step.
    RunStep([this] {
        if (FIsClient) {
            CloseClient();
        } else {
            CloseListener();
        }
    });
}

void TFakeProvider::CloseListener()
{
    // A second close of a closed listener fires nothing.
    if (FState == kLcStateClosed) {
        return;
    }
    FState = kLcStateClosed;
    // ListenStop is fired only after a listen that started, so a listener whose listen failed
    // reports no stop.
    if (FListenStarted) {
        FListenStarted = false;
        TriggerListenStop();
    }
    CloseAll(TakeClients());
    if (Lost()) {
        TriggerListenLost();
    }
    TriggerAfterEvents();
}

void TFakeProvider::LeaveParent()
{
    std::lock_guard<std::mutex> lock(gFakeLinks);
    if (FParent != nullptr) {
        std::erase(FParent->FClients, this);
        FParent = nullptr;
    }
}

std::vector<TFakeProvider*> TFakeProvider::TakeClients()
{
    std::lock_guard<std::mutex> lock(gFakeLinks);
    std::vector<TFakeProvider*> clients;
    clients.swap(FClients);
    for (TFakeProvider* client : clients) {
        client->FParent = nullptr;
    }
    return clients;
}

void TFakeProvider::CloseAll(const std::vector<TFakeProvider*>& clients)
{
    for (TFakeProvider* client : clients) {
        // Each client closes in a high-priority step of its own, so with queues it closes on its
        // own thread.
        client->Step([client] { client->InternalDisconnect(); }, true);
    }
}

void TFakeProvider::CloseClient()
{
    if (FState == kLcStateClosed) {
        return;
    }
    // The triggers fire while the state is Disconnecting. The connection leaves its listener
    // between the disconnect and client-disconnect triggers, and is Closed before the
    // after-events.
    FState = kLcStateDisconnecting;
    TriggerDisconnecting();
    TriggerDisconnect();
    LeaveParent();
    TriggerClientDisconnect();
    FState = kLcStateClosed;
    TriggerAfterEvents();
    End();
}

void TFakeProvider::Release()
{
    ProviderJournal().Note("release");
    // Called from outside the provider's own queue, the end is posted as a step. It then runs
    // after the jobs already queued, and the delete happens on the queue thread.
    if (FQueue != nullptr && !FQueue->InWorker()) {
        Step([this] { End(); });
    } else if (FStepDepth > 0) {
        FReleaseAsked = true;
    } else {
        delete this;
    }
}

// Called from a step: the provider goes when the step is over.
void TFakeProvider::End()
{
    FReleaseAsked = true;
    if (FStepDepth == 0) {
        delete this;
    }
}

// ---- the test server ----

TTestServer::TTestServer(TComponent* owner) : TLcServer(owner) { ++gLivingServers; }

TTestServer::~TTestServer()
{
    // Shutdown runs before the counter drops, so Living reaches zero only after the server has
    // finished shutting down.
    Shutdown();
    --gLivingServers;
}

int TTestServer::Living() { return gLivingServers.load(); }

TLcConnectionProvider* TTestServer::CreateProvider()
{
    // The provider is made and its triggers bound once; later calls return the same provider.
    if (Provider() == nullptr) {
        AdoptProvider(new TFakeProvider);
        SetTriggers();
    }
    return Provider();
}
