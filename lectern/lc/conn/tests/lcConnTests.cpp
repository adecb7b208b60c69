// The connection and server components driven by the scripted provider of FakeConnProvider.
#include "lectern/lc/conn/tests/FakeConnProvider.h"

#include "classlib/PlatformTime.h"
#include "lectern/lc/http/lcHttpValues.h"
#include "lectern/lc/base/tests/ExpectError.h"
#include "lectern/lc/base/tests/LogCapture.h"
#include "lectern/lc/base/tests/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace {

using TAction = std::function<void(TLcConnection*)>;

// The application side: every event notes itself; some run an action of the test.
class THandlers : public TObject {
public:
    // The journal's lock also guards Clients, because handlers of a multi-threaded server run on
    // several queue threads at once.
    TFakeJournal Journal;
    // Each action runs after its event has noted itself, which lets a test act from inside that
    // event.
    TAction OnConnectDo, OnDisconnectDo, OnListenStartDo, OnRestartDo;
    std::vector<TLcConnection*> Clients;  // senders of OnClientConnect (guarded by Journal)
    // Counted in OnMain, which is expected to arrive through Sync on the main thread.
    // MainCallOffMain records any call that came from elsewhere or with an argument other than 7.
    std::atomic<int> MainCalls{0};
    std::atomic<bool> MainCallOffMain{false};
    std::string ListenError;

    // Every event except OnListenError is bound; tests that need it set ListenErrorSeen
    // themselves.
    void Bind(TLcServer& s)
    {
        s.OnConnecting = TLcNotifyEvent(this, &THandlers::Connecting);
        s.OnConnect = TLcNotifyEvent(this, &THandlers::Connect);
        s.OnDisconnecting = TLcNotifyEvent(this, &THandlers::Disconnecting);
        s.OnDisconnect = TLcNotifyEvent(this, &THandlers::Disconnect);
        s.OnDataOut = TLcNotifyEvent(this, &THandlers::DataOut);
        s.OnDataIn = TLcNotifyEvent(this, &THandlers::DataIn);
        s.OnDataSent = TLcNotifyEvent(this, &THandlers::DataSent);
        s.OnReadyToSend = TLcNotifyEvent(this, &THandlers::ReadyToSend);
        s.OnDataReceived = TLcNotifyEvent(this, &THandlers::DataReceived);
        s.OnException = TLcErrorEvent(this, &THandlers::Error);
        s.OnClientConnect = TLcNotifyEvent(this, &THandlers::ClientConnect);
        s.OnClientDisconnect = TLcNotifyEvent(this, &THandlers::ClientDisconnect);
        s.OnListenStart = TLcNotifyEvent(this, &THandlers::ListenStart);
        s.OnListenStop = TLcNotifyEvent(this, &THandlers::ListenStop);
        s.OnListenLost = TLcNotifyEvent(this, &THandlers::ListenLost);
        s.OnRestart = TLcNotifyEvent(this, &THandlers::Restart);
    }
    void Connecting(TLcConnection*) { Journal.Note("connecting"); }
    void Connect(TLcConnection* c) { Run("connect", OnConnectDo, c); }
    void Disconnecting(TLcConnection*) { Journal.Note("disconnecting"); }
    void Disconnect(TLcConnection* c) { Run("disconnect", OnDisconnectDo, c); }
    void DataOut(TLcConnection*) { Journal.Note("dataout"); }
    void DataIn(TLcConnection*) { Journal.Note("datain"); }
    void DataSent(TLcConnection*) { Journal.Note("datasent"); }
    void ReadyToSend(TLcConnection*) { Journal.Note("readytosend"); }
    // Reading empties the fake's inbox, so the line carries exactly one Receive's text, or just
    // "received " when nothing was buffered.
    void DataReceived(TLcConnection* c) { Journal.Note("received " + c->Read()); }
    void Error(TLcConnection*, const Exception& e) { Journal.Note("exception " + e.Message()); }
    void ClientConnect(TLcConnection* c)
    {
        Journal.Note("clientconnect");
        // Note takes the same lock internally, so the lock is taken here only after Note has
        // released it.
        std::lock_guard<std::mutex> lock(Journal.FLock);
        Clients.push_back(c);
    }
    void ClientDisconnect(TLcConnection*) { Journal.Note("clientdisconnect"); }
    void ListenStart(TLcConnection* c) { Run("listenstart", OnListenStartDo, c); }
    void ListenStop(TLcConnection*) { Journal.Note("listenstop"); }
    void ListenLost(TLcConnection*) { Journal.Note("listenlost"); }
    void Restart(TLcConnection* c) { Run("restart", OnRestartDo, c); }
    void ListenErrorSeen(TLcConnection*, const Exception& e) { ListenError = e.Message(); }
    void OnMain(TLcConnection*, int value)
    {
        if (!TLcThread::InMainThread() || value != 7) {
            MainCallOffMain = true;
        }
        ++MainCalls;
    }

    int Count(const std::string& line)
    {
        const std::vector<std::string> lines = Journal.Lines();
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }
    TLcConnection* Client(size_t i)
    {
        std::lock_guard<std::mutex> lock(Journal.FLock);
        // Out of range gives nullptr, so a test can ASSERT on the result.
        return i < Clients.size() ? Clients[i] : nullptr;
    }

private:
    void Run(const std::string& line, const TAction& action, TLcConnection* c)
    {
        Journal.Note(line);
        if (action) {
            action(c);
        }
    }
};

using TLines = std::vector<std::string>;

class Connection : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test starts the unit and an empty provider journal.
        InitializeLcConn();
        ProviderJournal().Clear();
    }
    void TearDown() override
    {
        // A multi-threaded fake's queue reaches its stop only after the component has heard
        // that the provider went; the unit's end closes the pool, which then runs no queue
        // and frees none, so every queue of the test must have ended before.
        EXPECT_TRUE(WaitUntil([] { return LcPoolCounts().LiveQueues == 0; }))
            << LcPoolCounts().LiveQueues << " job queues have not ended";
        FinalizeLcConn();
        // Every TTestServer, including the client connections a listener made, must be gone by the
        // end of the test.
        EXPECT_EQ(TTestServer::Living(), 0);
    }

    // A single-threaded listener with the handlers bound, listening.
    TTestServer* NewListener(THandlers& handlers, bool multiThreaded = false)
    {
        auto* server = new TTestServer(nullptr);
        handlers.Bind(*server);
        server->ServerAddr = "127.0.0.1";
        server->ServerPort = "8000";
        server->SetMultiThreaded(multiThreaded);
        // A multi-threaded Listen returns before its step has run, so callers wait for
        // IsListening.
        server->Listen();
        // The listen call is cleared from the journal, so tests see only the provider calls they
        // cause afterwards.
        ProviderJournal().Clear();
        return server;
    }
};

// ---- the provider base classes ----------------------------------------------------------------

class TCountJob : public TLcJob {
public:
    explicit TCountJob(std::atomic<int>& runs) : FRuns(runs) {}
    bool Run(TLcThread*) override
    {
        ++FRuns;
        return true;
    }
    // Kill frees the job; a test calls it itself for a job the provider refused.
    void Kill() override { delete this; }

private:
    std::atomic<int>& FRuns;
};

class TNotified : public TObject {
public:
    std::atomic<int> Calls{0};
    void Call() { ++Calls; }
};

TEST_F(Connection, ThreadedProviderRunsJobsAndMainThreadCallsAccordingToItsQueue)
{
    TNotified notified;
    std::atomic<int> runs{0};
    {
        auto* provider = new TFakeProvider;  // single-threaded, no queue
        provider->OnReadyToRelease = TEvent<>(&notified, &TNotified::Call);
        // A nil job is accepted and nothing runs.
        EXPECT_TRUE(provider->PostJob(nullptr, false));
        // Single-threaded with no queue, the job runs on this thread before PostJob returns.
        EXPECT_TRUE(provider->PostJob(new TCountJob(runs), false));
        EXPECT_EQ(runs, 1);  // at once
        // Single-threaded with no queue, InsideThread answers true on any thread.
        EXPECT_TRUE(provider->InsideThread());
        EXPECT_FALSE(provider->Sync(TEvent<>()));
        EXPECT_TRUE(provider->Sync(TEvent<>(&notified, &TNotified::Call)));
        EXPECT_EQ(notified.Calls, 1);
        EXPECT_EQ(provider->GetThread(), nullptr);
        // With no queue and no step running, Release deletes the provider before it returns.
        provider->Release();
        EXPECT_EQ(notified.Calls, 2);  // destruction told the component
    }
    {
        auto* provider = new TFakeProvider;
        provider->SetMultiThreaded(true);  // no queue yet: nothing runs, the main thread counts as inside
        auto* job = new TCountJob(runs);
        // Multi-threaded with no queue, PostJob refuses and the job stays the caller's, hence the
        // Kill below.
        EXPECT_FALSE(provider->PostJob(job, false));
        job->Kill();
        EXPECT_TRUE(provider->InsideThread());
        // Off the main thread, with no queue, InsideThread is false.
        std::thread([&] { EXPECT_FALSE(provider->InsideThread()); }).join();
        provider->Listen(false);  // makes the listener's queue
        ASSERT_NE(provider->GetThread(), nullptr);
        // Once a queue exists, InsideThread asks whether the caller is that queue's worker, and
        // the test thread is not.
        EXPECT_FALSE(provider->InsideThread());
        EXPECT_TRUE(provider->PostJob(new TCountJob(runs), false));
        // 2 counts the earlier single-threaded run plus this one, which runs on the queue thread.
        EXPECT_TRUE(WaitUntil([&] { return runs == 2; }));
        provider->OnReadyToRelease = TEvent<>(&notified, &TNotified::Call);
        // From outside the queue, Release posts End as a step. The delete and the third
        // notification therefore happen on the queue thread, and the test waits for them.
        provider->Release();  // ends on its own queue
        EXPECT_TRUE(WaitUntil([&] { return notified.Calls == 3; }));
    }
}

// ---- the binding table --------------------------------------------------------------------------

TEST_F(Connection, ProviderTriggersReachTheBoundComponentOperationsAndClearingSilencesThem)
{
    THandlers handlers;
    TTestServer* server = NewListener(handlers);
    server->OnListenError = TLcErrorEvent(&handlers, &THandlers::ListenErrorSeen);
    TFakeProvider* p = server->Fake();
    // These are the fake's write and read counters, which the server reports below as TotalWritten
    // 5 and TotalRead 3.
    p->SetCounts(5, 3);

    struct TCase {
        const char* trigger;
        std::function<void()> fire;
        TLines events;
    };
    // Each case fires one trigger directly on the provider and lists the events it should reach. A
    // repeated Connecting or Disconnect reaches nothing, and DataSent also reaches ReadyToSend.
    const std::vector<TCase> cases = {
        {"Connecting", [&] { p->TriggerConnecting(); }, {"connecting"}},
        {"Connecting again", [&] { p->TriggerConnecting(); }, {}},
        {"Connect", [&] { p->TriggerConnect(); }, {"connect"}},
        {"DataOut", [&] { p->TriggerDataOut(); }, {"dataout"}},
        {"DataIn", [&] { p->TriggerDataIn(); }, {"datain"}},
        {"DataSent", [&] { p->TriggerDataSent(); }, {"datasent", "readytosend"}},
        {"DataReceived", [&] { p->TriggerDataReceived(); }, {"received "}},
        {"DataLost", [&] { p->TriggerDataLost(); }, {}},
        {"LastWrite", [&] { p->TriggerLastWrite(); }, {}},
        {"Exception", [&] { p->TriggerException(Exception("x")); }, {"exception x"}},
        {"ListenStart", [&] { p->TriggerListenStart(); }, {"listenstart"}},
        {"ListenStop", [&] { p->TriggerListenStop(); }, {"listenstop"}},
        {"ListenLost", [&] { p->TriggerListenLost(); }, {"listenlost"}},
        {"Disconnecting", [&] { p->TriggerDisconnecting(); }, {"disconnecting"}},
        {"Disconnect", [&] { p->TriggerDisconnect(); }, {"disconnect"}},
        {"Disconnect again", [&] { p->TriggerDisconnect(); }, {}},
    };
    for (const TCase& c : cases) {
        // Cleared per case, so each comparison covers only one trigger.
        handlers.Journal.Clear();
        c.fire();
        EXPECT_EQ(handlers.Journal.Lines(), c.events) << c.trigger;
    }
    EXPECT_EQ(server->TotalWritten(), 5);
    EXPECT_EQ(server->TotalRead(), 3);
    // TriggerError raises an ELcConnection carrying the provider's message instead of calling a
    // handler.
    ExpectError<ELcConnection>([&] { p->TriggerError("provider says no"); }, "provider says no");
    p->TriggerListenError(Exception("bind failed"));
    EXPECT_EQ(handlers.ListenError, "bind failed");

    // The new-provider trigger makes a client connection of the same class with this parent.
    TLcConnectionProvider* clientProvider = p->TriggerNewProvider();
    ASSERT_NE(clientProvider, nullptr);
    // The client connection is a second TTestServer, so Living rises from 1 to 2.
    EXPECT_EQ(TTestServer::Living(), 2);
    EXPECT_EQ(server->ClientCount(), 1);
    clientProvider->Release();  // frees the client connection through ready-to-release
    EXPECT_EQ(TTestServer::Living(), 1);
    EXPECT_EQ(server->ClientCount(), 0);

    // With the triggers cleared, every case and the error trigger must reach nothing, and no
    // client provider can be made.
    server->ClearTriggers();
    handlers.Journal.Clear();
    for (const TCase& c : cases) {
        c.fire();
    }
    p->TriggerError("ignored");
    EXPECT_EQ(p->TriggerNewProvider(), nullptr);
    EXPECT_TRUE(handlers.Journal.Lines().empty());
    server->SetTriggers();
    delete server;
}

// ---- deferral inside events ------------------------------------------------------------------

TEST_F(Connection, WorkAskedForInsideAnEventIsCarriedOutInOrderWhenTheBatchEnds)
{
    struct TCase {
        const char* name;
        bool onListener;      // inside OnListenStart of the listener, else OnConnect of a client
        int ignoreDisconnects;
        std::function<void(TLcServer*)> inside;
        TLines provider;       // provider calls after the event
        int living;            // server objects left
        bool listening;
    };
    // Each action runs inside an event, and the provider journal lists what it led to once the
    // batch ended. For example, "release, then disconnect" cancels the release: only the
    // disconnect reaches the provider, which ignores it once, so both servers live. In the last
    // case the listener's own release frees it, leaving 0.
    const std::vector<TCase> cases = {
        {"release", false, 0, [](TLcServer* c) { c->Release(); }, {"release"}, 1, true},
        {"disconnect", false, 1, [](TLcServer* c) { c->Disconnect(); }, {"disconnect"}, 2, true},
        {"disconnect, then release", false, 1,
         [](TLcServer* c) {
             c->Disconnect();
             c->Release();
         },
         {"disconnect", "release"}, 1, true},
        {"release, then disconnect (cancels it)", false, 1,
         [](TLcServer* c) {
             c->Release();
             c->Disconnect();
         },
         {"disconnect"}, 2, true},
        {"stop listening", true, 0, [](TLcServer* s) { s->StopListen(); }, {"disconnect"}, 1, false},
        {"listen again: a restart", true, 0, [](TLcServer* s) { s->Listen(); }, {"disconnect", "listen restart"}, 1,
         true},
        {"stop listening, then listen again: a restart", true, 0,
         [](TLcServer* s) {
             s->StopListen();
             s->Listen();
         },
         {"disconnect", "listen restart"}, 1, true},
        {"disconnect, listen and release: the release wins", true, 1,
         [](TLcServer* s) {
             s->Disconnect();
             s->Listen();
             s->Release();
         },
         {"disconnect", "release"}, 0, false},
    };
    for (const TCase& c : cases) {
        THandlers handlers;
        auto* server = new TTestServer(nullptr);
        handlers.Bind(*server);
        server->ServerPort = "8000";
        int livingInside = -1;
        TAction action = [&](TLcConnection* sender) {
            auto* s = static_cast<TLcServer*>(sender);
            // The script is set on the sender's provider, so a client case scripts the accepted
            // connection rather than the listener.
            dynamic_cast<TFakeProvider*>(s->Provider())->IgnoreDisconnects = c.ignoreDisconnects;
            // Cleared inside the event, so the expected lines cover only what the action caused.
            ProviderJournal().Clear();
            c.inside(s);
            // Every action except a plain restart leaves the sender closing while still inside the
            // event.
            EXPECT_TRUE(s->IsClosing() || c.name == std::string("listen again: a restart")) << c.name;
            // Taken inside the event: 1 is the listener alone and 2 includes the accepted client,
            // so nothing has been freed yet.
            livingInside = TTestServer::Living();
        };
        if (c.onListener) {
            bool done = false;  // not again on the restart
            handlers.OnListenStartDo = [&](TLcConnection* s) {
                if (!done) {
                    done = true;
                    action(s);
                }
            };
            server->Listen();
        } else {
            handlers.OnConnectDo = action;
            server->Listen();
            // The server is single-threaded, so Accept has run OnConnect and its action by the
            // time it returns.
            server->Fake()->Accept();
        }
        EXPECT_EQ(livingInside, c.onListener ? 1 : 2) << c.name << ": nothing is freed inside the event";
        EXPECT_EQ(ProviderJournal().Lines(), c.provider) << c.name;
        EXPECT_EQ(TTestServer::Living(), c.living) << c.name;
        // With living 0 the release freed the server itself, so it must not be deleted again.
        if (c.living > 0) {
            EXPECT_EQ(server->IsListening(), c.listening) << c.name;
            if (c.name == std::string("listen again: a restart")) {
                EXPECT_EQ(handlers.Count("restart"), 1);
            }
            delete server;
        }
        EXPECT_EQ(TTestServer::Living(), 0) << c.name;
    }
}

TEST_F(Connection, ReleaseInsideOnDisconnectFreesTheConnectionAfterTheHandlerReturns)
{
    THandlers handlers;
    TTestServer* server = NewListener(handlers);
    int livingInside = 0;
    // Release inside OnDisconnect must leave the connection whole until the handler returns;
    // IsClosing is called on it to prove that.
    handlers.OnDisconnectDo = [&](TLcConnection* c) {
        c->Release();
        EXPECT_TRUE(c->IsClosing());  // still a whole object
        livingInside = TTestServer::Living();
    };
    server->Fake()->Accept();
    TLcConnection* client = handlers.Client(0);
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(server->ServerConnectionCount(), 1);
    client->Disconnect();
    // 2: the listener and the client both still exist inside the handler.
    EXPECT_EQ(livingInside, 2);
    // Once Disconnect has returned, the deferred free has happened, and only the listener is left.
    EXPECT_EQ(TTestServer::Living(), 1);
    EXPECT_EQ(handlers.Count("clientdisconnect"), 1);
    EXPECT_EQ(server->ServerConnectionCount(), 0);
    delete server;
}

TEST_F(Connection, AConnectionQuietLongerThanItsTimeoutIsClosed)
{
    THandlers handlers;
    TTestServer* server = NewListener(handlers);
    // With no traffic after connecting, the timer closes the client, and the test waits for Living
    // to drop to 1.
    server->Timeout()->AfterConnect = 1;
    server->Fake()->Accept();
    EXPECT_EQ(handlers.Count("connect"), 1);
    EXPECT_EQ(TTestServer::Living(), 2);
    EXPECT_TRUE(WaitUntil([&] { return TTestServer::Living() == 1; }));
    EXPECT_EQ(handlers.Count("disconnect"), 1);
    EXPECT_EQ(handlers.Count("clientdisconnect"), 1);
    delete server;
}

// ---- restarts and listen errors ------------------------------------------------------------

TEST_F(Connection, LostListenerRestartsAtOnceAndRetriesEverySecondWhileItsProviderIsNotClosed)
{
    THandlers handlers;
    TTestServer* server = NewListener(handlers);
    // With a restart on listen lost, LoseListener leads straight away to one listen restart.
    server->RestartOn()->ListenLost = true;
    server->Fake()->LoseListener();
    EXPECT_EQ(ProviderJournal().Lines(), (TLines{"listen restart"}));
    EXPECT_EQ(handlers.Count("listenlost"), 1);
    EXPECT_EQ(handlers.Count("restart"), 1);
    EXPECT_TRUE(server->IsListening());

    // A provider that does not close when asked: the restart is tried again by timer.
    ProviderJournal().Clear();
    // The next Disconnect is ignored, so the listener stays open and the restart cannot go ahead
    // at once.
    server->Fake()->IgnoreDisconnects = 1;
    bool asked = false;
    handlers.OnListenStartDo = [&](TLcConnection* s) {
        if (!asked) {
            asked = true;
            static_cast<TLcServer*>(s)->Listen();
        }
    };
    // ListenStart and the after-events are fired by hand, making a batch in which the handler's
    // Listen asks for a restart.
    server->Fake()->TriggerListenStart();
    server->Fake()->TriggerAfterEvents();
    EXPECT_EQ(ProviderJournal().Lines(), (TLines{"disconnect"}));
    EXPECT_EQ(handlers.Count("restart"), 1);  // not yet
    EXPECT_TRUE(WaitUntil([&] { return handlers.Count("restart") == 2; }));
    // The timer retry disconnects again, this time for real, then restarts: two disconnects and
    // one listen restart in all.
    EXPECT_EQ(ProviderJournal().Lines(), (TLines{"disconnect", "disconnect", "listen restart"}));
    EXPECT_TRUE(server->IsListening());
    delete server;
}

// A restart by timer of a multi-threaded server runs on the server's queue; destroying the server
// meanwhile waits for it instead of freeing the server under its feet.
TEST_F(Connection, DestroyingAServerWhileItsTimedRestartRunsWaitsForIt)
{
    THandlers handlers;
    TTestServer* server = NewListener(handlers, true);
    ASSERT_TRUE(WaitUntil([&] { return server->IsListening(); }));
    server->StopListen();
    std::atomic<bool> inRestart{false};
    std::atomic<bool> restartDone{false};
    handlers.OnRestartDo = [&](TLcConnection*) {
        inRestart = true;
        // The handler sleeps 300 ms so that the delete below arrives while the restart is still
        // running on the server's queue.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        restartDone = true;
    };
    server->Restart(1);
    ASSERT_TRUE(WaitUntil([&] { return inRestart.load(); }));
    delete server;
    // restartDone is read after delete returns, so true shows the destructor waited for the
    // restart.
    EXPECT_TRUE(restartDone) << "the server went while its restart still ran";
}

TEST_F(Connection, ListenErrorRaisesOnlyWithoutHandlerAndWithoutRestart)
{
    struct TCase {
        const char* name;
        bool handler;
        bool restart;
        const char* raised;  // nullptr: nothing leaves Listen
        TLines provider;
        bool listening;
    };
    // Without a handler or a restart, the listen error leaves Listen as an ELcConnection. A
    // handler takes the error instead. A restart turns the failure into a second listen that
    // succeeds because the scripted failure is used up.
    const std::vector<TCase> cases = {
        {"neither", false, false, "bind failed", {"listen"}, false},
        {"handler", true, false, nullptr, {"listen"}, false},
        {"restart", false, true, nullptr, {"listen", "listen restart"}, true},
    };
    for (const TCase& c : cases) {
        THandlers handlers;
        auto server = std::make_unique<TTestServer>(nullptr);
        server->ServerPort = "8000";
        if (c.handler) {
            server->OnListenError = TLcErrorEvent(&handlers, &THandlers::ListenErrorSeen);
        }
        server->RestartOn()->ListenError = c.restart;
        server->Listen();  // makes the provider; then fail the next listen
        server->StopListen();
        // The failure is scripted only after the first listen, so only the next attempt fails.
        server->Fake()->FailListens = 1;
        ProviderJournal().Clear();
        if (c.raised != nullptr) {
            ExpectError<ELcConnection>([&] { server->Listen(); }, c.raised);
        } else {
            server->Listen();
        }
        EXPECT_EQ(handlers.ListenError, c.handler ? "bind failed" : "") << c.name;
        EXPECT_EQ(ProviderJournal().Lines(), c.provider) << c.name;
        EXPECT_EQ(server->IsListening(), c.listening) << c.name;
    }
}

// ---- limits and settings ---------------------------------------------------------------------

TEST_F(Connection, ClientsBeyondTheLimitsAreRefused)
{
    THandlers handlers;
    TTestServer* server = NewListener(handlers);
    FinalizeLcConn();  // the unit has ended: nothing is admitted any more
    server->Fake()->Accept();
    // The refused client got no provider; Accept recorded the refusal message instead.
    EXPECT_EQ(server->Fake()->Refusals, (TLines{"Closing application."}));
    InitializeLcConn();

    // Setting the connection count one short of kLcMaxConnections lets exactly one more client in.
    SetLcConnectionCounts(kLcMaxConnections - 1, 0);
    server->Fake()->Accept();
    EXPECT_EQ(handlers.Count("clientconnect"), 1);
    // ConnectionCount reports the total, which now sits at the limit.
    EXPECT_EQ(server->ConnectionCount(), kLcMaxConnections);
    server->Fake()->Accept();
    EXPECT_EQ(server->Fake()->Refusals, (TLines{"Closing application.", "Total connection limit reached."}));
    // The listener and the one admitted client; the refused client never got a server.
    EXPECT_EQ(TTestServer::Living(), 2);
    delete server;
}

TEST_F(Connection, MultiThreadedCannotChangeWhileListening)
{
    THandlers handlers;
    std::unique_ptr<TTestServer> server(NewListener(handlers));
    // While listening, the switch raises and nothing changes.
    ExpectError<ELcConnection>([&] { server->SetMultiThreaded(true); }, "Can not change MultiThreaded after Listen.");
    server->StopListen();
    server->SetMultiThreaded(true);  // not listening: the provider goes
    EXPECT_TRUE(server->MultiThreaded());
    EXPECT_EQ(server->Provider(), nullptr);
    // The local address and port remain readable after the provider has gone.
    EXPECT_EQ(server->LocalAddr(), "127.0.0.1");
    EXPECT_EQ(server->LocalPort(), "8000");
    EXPECT_EQ(server->PeerAddr(), "");
    EXPECT_TRUE(server->IsClosing());

    // Without a provider a multi-threaded connection can run nothing.
    TNotified notified;
    EXPECT_FALSE(server->PostJob(nullptr));
    EXPECT_FALSE(server->PostEvent(TLcNotifyEvent(&handlers, &THandlers::ListenStop)));
    EXPECT_FALSE(server->Sync(TLcNotifyEvent(), server.get()));
    server->SetMultiThreaded(false);
    // Single-threaded again, a posted event runs at once on the caller even without a provider.
    EXPECT_TRUE(server->PostEvent(TLcNotifyEvent(&handlers, &THandlers::ListenStop)));
    EXPECT_EQ(handlers.Count("listenstop"), 2);  // the stop above, and the posted event at once
}

TEST_F(Connection, CopyFromTakesTheListenerSettingsButItsListenAndRestartEvents)
{
    THandlers handlers;
    TTestServer source(nullptr);
    handlers.Bind(source);
    source.OnListenError = TLcErrorEvent(&handlers, &THandlers::ListenErrorSeen);
    source.ServerAddr = "127.0.0.1";
    source.ServerPort = "8001";
    source.SetMultiThreaded(true);
    source.Timeout()->AfterConnecting = 60;
    source.Timeout()->AfterDataSent = 8;

    TTestServer copy(nullptr);
    // CopyFrom takes the address, port, threading, timeouts, and the connection and listen
    // start/stop events. ListenLost, ListenError and Restart stay unassigned, as the checks below
    // show.
    copy.CopyFrom(&source);
    EXPECT_EQ(copy.ServerAddr, "127.0.0.1");
    EXPECT_EQ(copy.ServerPort, "8001");
    EXPECT_TRUE(copy.MultiThreaded());
    EXPECT_EQ(copy.Timeout()->AfterConnecting, 60);
    EXPECT_EQ(copy.Timeout()->AfterDataSent, 8);
    EXPECT_TRUE(copy.OnConnecting == source.OnConnecting && copy.OnConnect == source.OnConnect &&
                copy.OnDisconnecting == source.OnDisconnecting && copy.OnDisconnect == source.OnDisconnect &&
                copy.OnException == source.OnException && copy.OnDataOut == source.OnDataOut &&
                copy.OnDataIn == source.OnDataIn && copy.OnDataSent == source.OnDataSent &&
                copy.OnReadyToSend == source.OnReadyToSend && copy.OnDataReceived == source.OnDataReceived &&
                copy.OnClientConnect == source.OnClientConnect &&
                copy.OnClientDisconnect == source.OnClientDisconnect &&
                copy.OnListenStart == source.OnListenStart && copy.OnListenStop == source.OnListenStop);
    // Shows the equalities above are not merely between empty events.
    EXPECT_TRUE(copy.OnConnect.Assigned());
    EXPECT_FALSE(copy.OnListenLost.Assigned());
    EXPECT_FALSE(copy.OnListenError.Assigned());
    EXPECT_FALSE(copy.OnRestart.Assigned());
}

// ---- the request fix-up -----------------------------------------------------------------------

TEST(RequestFixup, OptionsApplyInOrder)
{
    struct TCase {
        const char* fileName;
        const char* query;
        bool prefix, decodeName, decodeQuery, upper;
        const char* expectedName;
        const char* expectedQuery;
    };
    const std::vector<TCase> cases = {
        {"http://host/a/b", "", true, false, false, false, "/a/b", ""},
        {"HTTP://host", "", true, false, false, false, "", ""},
        {"http://abc", "", true, false, false, false, "", ""},
        {"http://a", "", true, false, false, false, "http://a", ""},
        {"hTTpS://h/x", "", true, false, false, false, "/x", ""},
        {"https://", "", true, false, false, false, "https://", ""},
        {"/plain/http://x", "", true, false, false, false, "/plain/http://x", ""},
        {"/a%20b+c%zz", "", false, true, false, false, "/a b c%zz", ""},
        {"/a", "x%41=1%202&y=a+b&y=%63", false, false, true, false, "/a", "xA=1 2&y=a b&y=c"},
        {"/a", "abc%20d", false, false, true, false, "/a", "abc d"},
        {"/a/b.html", "", false, false, false, true, "/A/B.HTML", ""},
        {"http://h/a%62", "", true, true, false, true, "/AB", ""},  // decoded before upper-casing
    };
    for (const TCase& c : cases) {
        TLcServerRequest request;
        request.SetFileName(c.fileName);
        request.Query().SetEncodedText(c.query);
        TLcServerRequestFixup fixup;
        fixup.RemovePrefix = c.prefix;
        fixup.DecodeFileName = c.decodeName;
        fixup.DecodeQuery = c.decodeQuery;
        fixup.UpperCaseFileName = c.upper;
        // The fix-up is applied from a copy made by Assign, so each case also checks that Assign
        // carries all four flags.
        TLcServerRequestFixup copy;
        copy.Assign(&fixup);
        copy.Apply(request);
        EXPECT_EQ(request.FileName(), c.expectedName) << c.fileName;
        EXPECT_EQ(request.Query().EncodedText(), c.expectedQuery) << c.fileName;
    }
}

TEST(ServerRequestResponse, ClearResetsTheirStateAndTheStatus)
{
    TLcServerResponse response;
    // A fresh response starts at 200 OK, and Clear returns it there.
    EXPECT_EQ(response.StatusCode(), 200);
    EXPECT_EQ(response.StatusText(), "OK");
    response.SetStatus(404, "File not found");
    response.SetHeaderSent(true);
    response.SetBodyFollows(false);
    response.SetContentOut(10);
    response.SetValue("Expires", "x");
    response.Clear();
    EXPECT_EQ(response.StatusCode(), 200);
    EXPECT_EQ(response.StatusText(), "OK");
    EXPECT_FALSE(response.HeaderSent());
    EXPECT_TRUE(response.BodyFollows());
    EXPECT_EQ(response.ContentOut(), 0);
    // Clear also drops the header values set above, such as Expires.
    EXPECT_EQ(response.HeaderLines(), "");

    TLcServerRequest request;
    request.SetFileName("/a");
    request.SetComplete(true);
    request.SetAccepted(true);
    request.SetClose(true);
    request.SetBodyReceived(5);
    request.Clear();
    EXPECT_EQ(request.FileName(), "");
    EXPECT_FALSE(request.Complete() || request.Accepted() || request.Close());
    // Clear resets the name, the three flags and the received body count together.
    EXPECT_EQ(request.BodyReceived(), 0);
}

// ---- stopping a multi-threaded server -----------------------------------------------------------

class StopAndWait : public Connection {
protected:
    // A multi-threaded listener with three connected clients whose OnDisconnect takes a while
    // and calls the main thread.
    TTestServer* ServerWithClients(THandlers& handlers)
    {
        TTestServer* server = NewListener(handlers, true);
        EXPECT_TRUE(WaitUntil([&] { return server->IsListening(); }));
        // Each disconnect sleeps 50 ms on its connection's thread, then runs OnMain on the main
        // thread through Sync, which must answer true.
        handlers.OnDisconnectDo = [&handlers](TLcConnection* c) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_TRUE(c->Sync(TEvent<TLcConnection*, int>(&handlers, &THandlers::OnMain), c, 7));
        };
        for (int i = 0; i < 3; ++i) {
            server->Fake()->Accept();
        }
        EXPECT_TRUE(WaitUntil([&] { return handlers.Count("connect") == 3; }));
        // The listener plus three client servers.
        EXPECT_EQ(TTestServer::Living(), 4);
        return server;
    }
};

TEST_F(StopAndWait, StopListenReturnsOnceTheListenerAndEveryConnectionAreDone)
{
    THandlers handlers;
    TTestServer* server = ServerWithClients(handlers);
    // Off the main thread, and off a connection's own thread, nothing is called.
    TLcConnection* client = handlers.Client(0);
    std::thread([&] { EXPECT_FALSE(client->Sync(TLcNotifyEvent(&handlers, &THandlers::ListenStop), client)); }).join();
    // A posted event runs as a job of the connection's queue.
    EXPECT_TRUE(client->PostEvent(TLcNotifyEvent(&handlers, &THandlers::ListenLost)));
    // The posted event runs on the client's queue thread, so the test waits for it.
    EXPECT_TRUE(WaitUntil([&] { return handlers.Count("listenlost") == 1; }));

    server->StopListen();
    // By the time StopListen returns, all three disconnects and their main-thread calls are done,
    // so the counts are checked without waiting.
    EXPECT_EQ(handlers.Count("listenstop"), 1);
    EXPECT_EQ(handlers.Count("disconnect"), 3);
    EXPECT_EQ(handlers.Count("clientdisconnect"), 3);
    EXPECT_EQ(handlers.MainCalls, 3);
    EXPECT_FALSE(handlers.MainCallOffMain);
    EXPECT_EQ(server->ClientCount(), 0);
    EXPECT_EQ(TTestServer::Living(), 1);
    EXPECT_EQ(server->ServerConnectionCount(), 0);
    EXPECT_FALSE(server->IsListening());
    delete server;
}

TEST_F(StopAndWait, DestroyingAListeningServerWaitsForItsProviderAndConnections)
{
    THandlers handlers;
    TTestServer* server = ServerWithClients(handlers);
    delete server;  // the handlers go right after: nothing may call them any more
    EXPECT_EQ(TTestServer::Living(), 0);
    // Each count is final once delete returns, because the handlers are destroyed right after.
    EXPECT_EQ(handlers.Count("listenstop"), 1);
    EXPECT_EQ(handlers.Count("disconnect"), 3);
    EXPECT_EQ(handlers.MainCalls, 3);
}

// A connection that does not end within the wait: the server's end gives up on it after the
// listener's wait (kLcServerStopWaitSeconds unless set; one second here), and says how many it
// left.
TEST_F(StopAndWait, AShutdownThatGivesUpLogsTheConnectionsItLeft)
{
    TLogCapture log("shutdown_gives_up");
    THandlers handlers;
    TTestServer* server = NewListener(handlers, true);
    // The default wait applies until SetStopWaitSeconds changes it.
    EXPECT_EQ(server->StopWaitSeconds(), kLcServerStopWaitSeconds);
    server->SetStopWaitSeconds(1);
    ASSERT_TRUE(WaitUntil([&] { return server->IsListening(); }));
    std::atomic<bool> letGo{false};
    // This handler spins until letGo, so the connection cannot end within the server's wait.
    handlers.OnDisconnectDo = [&letGo](TLcConnection*) {
        while (!letGo) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
    server->Fake()->Accept();
    ASSERT_TRUE(WaitUntil([&] { return handlers.Count("connect") == 1; }));
    const uint64_t start = plat::MonotonicMs();
    delete server;
    const uint64_t waited = plat::MonotonicMs() - start;
    EXPECT_GE(waited, 1000u) << "it waits its whole time before it gives up";
    // The upper bound shows the 1-second wait set above was used, not kLcServerStopWaitSeconds.
    EXPECT_LT(waited, uint64_t{kLcServerStopWaitSeconds} * 1000u) << "its own time, not the default";
    EXPECT_EQ(log.Text("ERROR"), "TLcServer.Shutdown gave up waiting after 1 s: 1 connections left\r\n");
    // Released only after the checks, the stuck connection then ends and the last server goes,
    // which TearDown requires.
    letGo = true;
    EXPECT_TRUE(WaitUntil([] { return TTestServer::Living() == 0; }));
}

}  // namespace
