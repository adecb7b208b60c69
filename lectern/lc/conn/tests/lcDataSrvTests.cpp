// The data server, its links and providers, driven by the scripted provider of FakeConnProvider.
#include "lectern/lc/conn/lcDataSrv.h"

#include "lectern/lc/base/tests/ExpectError.h"
#include "lectern/lc/conn/tests/FakeConnProvider.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using TLines = std::vector<std::string>;

// A data server over the fake provider. Received data start a request when none is active,
// as the HTTP wire does once it has read a request line.
class TTestDataServer : public TLcDataServer {
public:
    explicit TTestDataServer(TComponent* owner) : TLcDataServer(owner) {}
    // Shutdown runs in this destructor rather than only in the base one, so any virtual call it
    // makes still reaches this class's overrides.
    ~TTestDataServer() override { Shutdown(); }

    // Yields null when the provider is absent or not a TFakeProvider, so tests call it only after
    // CreateProvider has adopted the fake one.
    TFakeProvider* Fake() const { return dynamic_cast<TFakeProvider*>(Provider()); }
    // Overwritten on each delivery by TriggerDataReceived before the base handler runs;
    // TRecorder::Received reads it from inside that handler.
    std::string Data;  // what the last delivery brought

    using TLcDataServer::TriggerDataSent;

protected:
    // Adopts a fake provider only on the first call and wires its triggers right after adopting
    // it; later calls hand back the same provider.
    TLcConnectionProvider* CreateProvider() override
    {
        if (Provider() == nullptr) {
            AdoptProvider(new TFakeProvider);
            SetTriggers();
        }
        return Provider();
    }
    // Copies are of this class with no owner, which Listen and Received rely on when they cast
    // accepted clients to TTestDataServer.
    TLcServer* CopyOf() override { return new TTestDataServer(nullptr); }
    // The data is read before dispatch so handlers can see it. A new request starts only when none
    // is active, with its leftovers cleared first. Later chunks such as a body therefore join the
    // running request and are not offered to the providers again.
    void TriggerDataReceived() override
    {
        Data = Read();
        if (!Request()->Active()) {
            Request()->Clear();
            Request()->SetActive(true);
        }
        TLcDataServer::TriggerDataReceived();
    }
};

// The application side: every event notes its component's name and what happened.
class TRecorder : public TObject {
public:
    // Every handler appends here, so tests compare the exact order of events across the server,
    // its links and its providers.
    TLines Lines;
    // Filled by OnClientConnect with each accepted client connection.
    std::vector<TLcConnection*> Clients;
    // Runs inside each check with the server and the name of the provider being asked, so a test
    // can accept or end the request at a chosen provider.
    std::function<void(TLcDataServer*, const std::string&)> OnCheck;  // who, the check's owner
    std::string Current;  // the component whose event runs
    // Set by Note to the server's current session when a session-close event fires, or to null
    // when none is current.
    TLcServerSession* SessionSeen = nullptr;

    // Wires every provider event to the recorder; a provider set up without this has no
    // OnCheckRequest and so is never asked.
    void Provide(TLcDataProvider& p, const std::string& name)
    {
        p.SetName(name);
        p.OnCheckRequest = TLcNotifyEvent(this, &TRecorder::Check);
        p.OnDataReceived = TLcNotifyEvent(this, &TRecorder::Received);
        p.OnDisconnect = TLcNotifyEvent(this, &TRecorder::ProviderDisconnect);
        p.OnSessionClose = TLcNotifyEvent(this, &TRecorder::ProviderSessionClose);
        p.OnListenStart = TLcNotifyEvent(this, &TRecorder::ProviderListenStart);
        p.OnListenStop = TLcNotifyEvent(this, &TRecorder::ProviderListenStop);
        p.OnDataSent = TLcNotifyEvent(this, &TRecorder::ProviderDataSent);
    }
    void Bind(TLcDataServer& s)
    {
        s.OnClientConnect = TLcNotifyEvent(this, &TRecorder::ClientConnect);
        s.OnRequestAccepted = TLcNotifyEvent(this, &TRecorder::ServerAccepted);
        s.OnResponseDone = TLcNotifyEvent(this, &TRecorder::ServerDone);
        s.OnSessionClose = TLcNotifyEvent(this, &TRecorder::ServerSessionClose);
        s.OnDisconnect = TLcNotifyEvent(this, &TRecorder::ServerDisconnect);
        s.OnListenStart = TLcNotifyEvent(this, &TRecorder::ServerListenStart);
        s.OnListenStop = TLcNotifyEvent(this, &TRecorder::ServerListenStop);
    }
    // Only these four link events are bound, so a link never adds a disconnect or session-close
    // line.
    void BindLink(TLcDataServerLink& l)
    {
        l.OnRequestAccepted = TLcNotifyEvent(this, &TRecorder::LinkAccepted);
        l.OnResponseDone = TLcNotifyEvent(this, &TRecorder::LinkDone);
        l.OnListenStart = TLcNotifyEvent(this, &TRecorder::LinkListenStart);
        l.OnListenStop = TLcNotifyEvent(this, &TRecorder::LinkListenStop);
    }

    void ClientConnect(TLcConnection* c) { Clients.push_back(c); }
    // During a check the server's active provider is the one being asked, which gives the name in
    // "check <name>".
    void Check(TLcConnection* c)
    {
        auto* s = static_cast<TLcDataServer*>(c);
        const std::string who = s->ActiveProvider()->Name();
        Lines.push_back("check " + who);
        if (OnCheck) {
            OnCheck(s, who);
        }
    }
    // The cast holds because every client is made by CopyOf as a TTestDataServer.
    void Received(TLcConnection* c)
    {
        auto* s = static_cast<TTestDataServer*>(c);
        Lines.push_back("data " + s->ActiveProvider()->Name() + " " + s->Data);
    }
    void ProviderDisconnect(TLcConnection*) { Lines.push_back("provider disconnect"); }
    void ProviderSessionClose(TLcConnection* c) { Note("provider sessionclose", c); }
    void ProviderListenStart(TLcConnection*) { Lines.push_back("provider listenstart"); }
    void ProviderListenStop(TLcConnection*) { Lines.push_back("provider listenstop"); }
    void ProviderDataSent(TLcConnection*) { Lines.push_back("provider datasent"); }
    void ServerAccepted(TLcConnection*) { Lines.push_back("server accepted"); }
    void ServerDone(TLcConnection*) { Lines.push_back("server done"); }
    void ServerSessionClose(TLcConnection* c) { Note("server sessionclose", c); }
    void ServerDisconnect(TLcConnection*) { Lines.push_back("server disconnect"); }
    void ServerListenStart(TLcConnection*) { Lines.push_back("server listenstart"); }
    void ServerListenStop(TLcConnection*) { Lines.push_back("server listenstop"); }
    void LinkAccepted(TLcConnection*) { Lines.push_back("link accepted"); }
    void LinkDone(TLcConnection*) { Lines.push_back("link done"); }
    void LinkListenStart(TLcConnection*) { Lines.push_back("link listenstart"); }
    void LinkListenStop(TLcConnection*) { Lines.push_back("link listenstop"); }
    void NotAccepted(TLcConnection*) { Lines.push_back("not accepted"); }

private:
    // Writes "-" instead of an ID when the event fires with no current session.
    void Note(const std::string& line, TLcConnection* c)
    {
        SessionSeen = static_cast<TLcDataServer*>(c)->Session();
        Lines.push_back(line + " " + (SessionSeen != nullptr ? SessionSeen->ID() : "-"));
    }
};

class DataServer : public ::testing::Test {
protected:
    // The connection layer is initialised before the data server layer, and TearDown finalises
    // them in the reverse order.
    void SetUp() override
    {
        InitializeLcConn();
        InitializeLcDataSrv();
    }
    void TearDown() override
    {
        // The clock is reset first so that a fake clock set by one test does not reach the next
        // test or the finalisation.
        SetDataSrvClock(nullptr);
        FinalizeLcDataSrv();
        FinalizeLcConn();
    }

    // A listening single-threaded server and one accepted client of it.
    TTestDataServer* Listen(TTestDataServer& server, TRecorder& rec)
    {
        // Binding before Listen makes OnClientConnect record the client that Accept creates.
        rec.Bind(server);
        server.ServerAddr = "127.0.0.1";
        server.ServerPort = "8000";
        server.Listen();
        // The fake provider stands in for one incoming connection, which the server accepts as a
        // new client.
        server.Fake()->Accept();
        EXPECT_EQ(rec.Clients.size(), 1u);
        // Setup events are dropped so each test sees only the lines its own steps produce.
        rec.Lines.clear();
        // Returns null when no client arrived, letting callers stop with ASSERT_NE instead of
        // dereferencing it.
        return rec.Clients.empty() ? nullptr : static_cast<TTestDataServer*>(rec.Clients[0]);
    }
};

// Collects the names in list order, from index 0 up to Count() - 1.
std::vector<std::string> Names(const TLcServerComponentList* list)
{
    std::vector<std::string> names;
    for (int i = 0; i < list->Count(); ++i) {
        names.push_back(list->Get(i)->Name());
    }
    return names;
}

// ---- the component list -------------------------------------------------------------------------

TEST(DataServerLinks, ListKeepsCheckOrderAndPutsTheLaterOfEqualOrdersFirst)
{
    struct TCase {
        std::vector<std::pair<std::string, int32_t>> attach;
        TLines order;
    };
    // Lower check orders come first, and of equal orders the later-attached comes first: x, y, z
    // all at 5 give z, y, x. In the last case, low at -1 leads, y and x at 5 follow with y first,
    // and high at 7 ends the list.
    const TCase cases[] = {
        {{{"a", 900}, {"b", 1000}}, {"a", "b"}},
        {{{"b", 1000}, {"a", 900}}, {"a", "b"}},
        {{{"x", 5}, {"y", 5}, {"z", 5}}, {"z", "y", "x"}},
        {{{"x", 5}, {"low", -1}, {"y", 5}, {"high", 7}}, {"low", "y", "x", "high"}},
    };
    for (const TCase& c : cases) {
        TTestDataServer server(nullptr);
        // Declared after the server, so these providers are destroyed before it at the end of each
        // iteration.
        std::vector<std::unique_ptr<TLcDataProvider>> providers;
        for (const auto& [name, order] : c.attach) {
            providers.push_back(std::make_unique<TLcDataProvider>(nullptr));
            providers.back()->SetName(name);
            providers.back()->SetCheckOrder(order);
            providers.back()->SetServer(&server);
        }
        EXPECT_EQ(Names(server.Links()), c.order);
        // Indexes outside 0 to Count() - 1, on either side, give null rather than failing.
        EXPECT_EQ(server.Links()->Get(-1), nullptr);
        EXPECT_EQ(server.Links()->Get(server.Links()->Count()), nullptr);
    }
}

TEST(DataServerLinks, AttachingMovesAComponentAndCheckOrderResortsIt)
{
    TTestDataServer server(nullptr);
    TLcDataServerLink link(nullptr);
    TLcDataProvider a(nullptr), b(nullptr);
    a.SetName("a");
    b.SetName("b");
    b.SetCheckOrder(1);
    link.SetName("link");
    link.SetCheckOrder(2);
    link.SetServer(&server);
    a.SetServer(&server);
    b.SetServer(&server);
    // a has no check order set yet, and still sorts before b at 1 and the link at 2.
    EXPECT_EQ(Names(server.Links()), (TLines{"a", "b", "link"}));

    a.SetCheckOrder(3);  // re-sorted in the server's list
    EXPECT_EQ(Names(server.Links()), (TLines{"b", "link", "a"}));

    // Joining a link removes the component from the server's list, so it is never on both at once.
    a.SetLink(&link);  // leaves the server for the link
    EXPECT_EQ(a.Server(), nullptr);
    EXPECT_EQ(a.Link(), &link);
    EXPECT_EQ(Names(server.Links()), (TLines{"b", "link"}));
    EXPECT_EQ(Names(link.Links()), (TLines{"a"}));

    a.SetServer(&server);  // and back
    EXPECT_EQ(a.Link(), nullptr);
    EXPECT_EQ(link.Links()->Count(), 0);
    EXPECT_EQ(Names(server.Links()), (TLines{"b", "link", "a"}));
}

TEST(DataServerLinks, CircularLinksAreRefusedAndLeaveTheComponentDetached)
{
    TTestDataServer server(nullptr);
    TLcDataServerLink top(nullptr), middle(nullptr), bottom(nullptr);
    // middle hangs on top and bottom on middle, so top hanging on bottom would close a loop.
    middle.SetLink(&top);
    bottom.SetLink(&middle);
    top.SetServer(&server);

    ExpectError<Exception>([&] { top.SetLink(&bottom); }, "Circular DataServerLink reference!");
    EXPECT_EQ(top.Link(), nullptr);
    // The refused call has already taken top off its server, and it is not put back.
    EXPECT_EQ(top.Server(), nullptr);  // detached from its server too
    EXPECT_EQ(server.Links()->Count(), 0);
    ExpectError<Exception>([&] { top.SetLink(&middle); }, "Circular DataServerLink reference!");
    // A link hanging on itself is refused the same way, leaving bottom detached from middle.
    ExpectError<Exception>([&] { bottom.SetLink(&bottom); }, "Circular DataServerLink reference!");
    EXPECT_EQ(bottom.Link(), nullptr);
    EXPECT_EQ(middle.Links()->Count(), 0);
    // Links refuse both automated linked-object calls, null argument or not.
    ExpectError<Exception>([&] { top.AddAutomatedLinkedObject(nullptr); }, "This component does NOT have automated \"Linked Objects\" support.");
    ExpectError<Exception>([&] { top.RemoveAutomatedLinkedObject(nullptr); }, "This component does NOT have automated \"Linked Objects\" support.");
}

TEST(DataServerLinks, DestroyingAServerALinkOrAComponentDetachesWhatHungOnIt)
{
    TLcDataProvider onServer(nullptr), onLink(nullptr);
    auto link = std::make_unique<TLcDataServerLink>(nullptr);
    auto server = std::make_unique<TTestDataServer>(nullptr);
    onServer.SetServer(server.get());
    link->SetServer(server.get());
    onLink.SetLink(link.get());
    {
        TLcDataProvider passing(nullptr);
        passing.SetServer(server.get());
        EXPECT_EQ(server->Links()->Count(), 3);
    }
    // Leaving the scope destroys passing, which takes it off the server's list.
    EXPECT_EQ(server->Links()->Count(), 2);  // a destroyed component leaves the list

    // Destroying the link clears onLink's link and takes the link off the server's list.
    link.reset();
    EXPECT_EQ(onLink.Link(), nullptr);
    EXPECT_EQ(server->Links()->Count(), 1);
    server.reset();
    EXPECT_EQ(onServer.Server(), nullptr);
    // The server is gone, so neither call may reach its list; the test passes only if both return
    // without touching it.
    onServer.SetCheckOrder(4);  // no list to touch any more
    onLink.SetServer(nullptr);
}

// ---- dispatch -----------------------------------------------------------------------------------

TEST_F(DataServer, RequestIsOfferedInCheckOrderAndTheFirstToAcceptGetsItsData)
{
    TRecorder rec;
    TTestDataServer server(nullptr);
    TLcDataServerLink link(nullptr);
    TLcDataProvider early(nullptr), older(nullptr), newer(nullptr), silent(nullptr);
    rec.BindLink(link);
    rec.Provide(early, "early");
    rec.Provide(older, "older");
    rec.Provide(newer, "newer");
    // Attached last with no check handler, silent would be asked last and is never asked at all.
    silent.SetName("silent");  // no OnCheckRequest: never asked
    link.SetCheckOrder(1000);
    link.SetServer(&server);
    early.SetCheckOrder(900);
    early.SetServer(&server);
    silent.SetLink(&link);
    older.SetLink(&link);
    newer.SetLink(&link);
    // Both calls come from one check, and only a single pair of accept events is expected.
    rec.OnCheck = [](TLcDataServer* s, const std::string& who) {
        if (who == "older") {
            s->AcceptRequest();
            s->AcceptRequest();  // once only
        }
    };
    // Received data are dispatched on the accepted client, not on the listening server.
    TTestDataServer* client = Listen(server, rec);
    ASSERT_NE(client, nullptr);
    // The client shares the listener's list rather than holding a copy, so components attached to
    // the server reach every client.
    EXPECT_EQ(client->Links(), server.Links());  // shared with the listener

    client->Fake()->Receive("GET /a");
    // early (900) is asked before the link (1000). Within the link the three providers share a
    // check order, so the later attached go first: newer, then older. Asking stops at older's
    // accept, and the accept is announced from the link outward to the server.
    EXPECT_EQ(rec.Lines, (TLines{"check early", "check newer", "check older", "link accepted", "server accepted",
                                 "data older GET /a"}));
    EXPECT_EQ(client->ActiveProvider(), &older);

    rec.Lines.clear();
    client->Fake()->Receive("body");  // not asked again
    EXPECT_EQ(rec.Lines, (TLines{"data older body"}));

    rec.Lines.clear();
    // While AllDataSent is false only the provider hears of the send, and the request stays
    // accepted.
    client->TriggerDataSent();  // not all sent yet
    EXPECT_EQ(rec.Lines, (TLines{"provider datasent"}));
    client->Response()->SetAllDataSent(true);
    rec.Lines.clear();
    client->TriggerDataSent();
    // Once everything is sent, the done events run from the link outward. The request then loses
    // both its accepted and its active state, and no provider stays active.
    EXPECT_EQ(rec.Lines, (TLines{"provider datasent", "link done", "server done"}));
    EXPECT_FALSE(client->Request()->Accepted());
    EXPECT_FALSE(client->Request()->Active());
    EXPECT_EQ(client->ActiveProvider(), nullptr);

    // Clearing the response resets AllDataSent for the next request.
    client->Response()->Clear();
    rec.Lines.clear();
    rec.OnCheck = [](TLcDataServer* s, const std::string& who) {
        if (who == "early") {
            s->AcceptRequest();
        }
    };
    // With the request no longer active, the next data start a fresh request, which is offered
    // from the top of the check order.
    client->Fake()->Receive("GET /b");  // the next request is offered afresh
    EXPECT_EQ(rec.Lines, (TLines{"check early", "server accepted", "data early GET /b"}));
    rec.Lines.clear();
    client->Disconnect();  // an accepted request tells its provider, which tells its links
    // Only the accepting provider and the server report the disconnect; the link has no disconnect
    // handler bound.
    EXPECT_EQ(rec.Lines, (TLines{"provider disconnect", "server disconnect"}));
}

TEST_F(DataServer, AnUnacceptedRequestGoesToItsHandlerOrClosesTheConnection)
{
    // Runs once with a not-accepted handler and once without, each time on fresh objects.
    for (const bool withHandler : {true, false}) {
        SCOPED_TRACE(withHandler);
        TRecorder rec;
        TTestDataServer server(nullptr);
        TLcDataProvider a(nullptr), b(nullptr);
        rec.Provide(a, "a");
        rec.Provide(b, "b");
        a.SetServer(&server);
        b.SetServer(&server);
        if (withHandler) {
            server.OnRequestNotAccepted = TLcNotifyEvent(&rec, &TRecorder::NotAccepted);
        }
        TTestDataServer* client = Listen(server, rec);
        ASSERT_NE(client, nullptr);
        client->Fake()->Receive("GET /nobody");
        if (withHandler) {
            // a and b share a check order, so b, attached later, is asked first. With the handler
            // set, the connection stays open and no provider is left active.
            EXPECT_EQ(rec.Lines, (TLines{"check b", "check a", "not accepted"}));
            EXPECT_EQ(client->ActiveProvider(), nullptr);
            EXPECT_EQ(server.ClientCount(), 1);
        } else {
            // closed: the provider is not told, as nobody accepted the request
            EXPECT_EQ(rec.Lines, (TLines{"check b", "check a", "server disconnect"}));
            EXPECT_EQ(server.ClientCount(), 0);
        }
    }
}

TEST_F(DataServer, AskingStopsWhenTheRequestIsNoLongerActive)
{
    TRecorder rec;
    TTestDataServer server(nullptr);
    TLcDataProvider a(nullptr), b(nullptr);
    rec.Provide(a, "a");
    rec.Provide(b, "b");
    a.SetCheckOrder(1);
    a.SetServer(&server);
    b.SetCheckOrder(2);
    b.SetServer(&server);
    server.OnRequestNotAccepted = TLcNotifyEvent(&rec, &TRecorder::NotAccepted);
    // Each check ends the request, so asking stops after the first provider.
    rec.OnCheck = [](TLcDataServer* s, const std::string&) { s->Request()->SetActive(false); };
    TTestDataServer* client = Listen(server, rec);
    ASSERT_NE(client, nullptr);
    client->Fake()->Receive("GET /");
    // Ending the request also skips the not-accepted handler, even though nobody accepted it.
    EXPECT_EQ(rec.Lines, (TLines{"check a"}));  // neither b nor the not-accepted handler
}

TEST_F(DataServer, ListenStartAndStopReachTheComponentsAroundTheServerEvents)
{
    TRecorder rec;
    TTestDataServer server(nullptr);
    TLcDataServerLink link(nullptr);
    TLcDataProvider p(nullptr);
    rec.Bind(server);
    rec.BindLink(link);
    rec.Provide(p, "p");
    link.SetServer(&server);
    p.SetLink(&link);
    server.Listen();
    // Listen start runs from the server inward to the provider, and StopListen below runs the same
    // chain outward.
    EXPECT_EQ(rec.Lines, (TLines{"server listenstart", "link listenstart", "provider listenstart"}));
    rec.Lines.clear();
    server.StopListen();
    EXPECT_EQ(rec.Lines, (TLines{"provider listenstop", "link listenstop", "server listenstop"}));
}

// ---- sessions -----------------------------------------------------------------------------------

TDateTime gNow = 0;
// Handed to SetDataSrvClock so the session store reads gNow, which the tests step forward by hand.
TDateTime TestClock() { return gNow; }
// TDateTime counts days, so one second is one 86400th of a day.
constexpr double kSecond = 1.0 / 86400.0;

TEST_F(DataServer, ReleasedSessionsWaitTillTheyExpireAndAreAnnouncedWhenTheyClose)
{
    gNow = EncodeDate(2026, 3, 4) + EncodeTime(10, 0, 0, 0);
    SetDataSrvClock(&TestClock);
    TRecorder rec;
    TTestDataServer server(nullptr);
    TLcDataProvider p(nullptr);
    rec.Provide(p, "p");
    p.SetServer(&server);
    rec.Bind(server);
    // SetSession locks the session, and ReleaseSession unlocks it and stamps its last use and its
    // expiry.
    TLcServerSession* mine = new TLcServerSession("s1");  // owned by the store from here on
    TLcServerSession* other = new TLcServerSession("s2");
    other->KeepAlive = 5;

    int unlocked = -1, locked = -1;
    server.SetSession(mine);
    DataSrvSessionCounts(unlocked, locked);
    EXPECT_EQ(unlocked, 0);
    EXPECT_EQ(locked, 1);
    server.ReleaseSession();
    EXPECT_EQ(server.Session(), nullptr);
    EXPECT_DOUBLE_EQ(mine->LastUse(), gNow);
    // Without KeepAlive set, the expiry is 60 seconds after the release.
    EXPECT_NEAR(mine->Expires(), gNow + 60 * kSecond, 1e-9);
    DataSrvSessionCounts(unlocked, locked);
    EXPECT_EQ(unlocked, 1);
    EXPECT_EQ(locked, 0);

    // Released at 59 seconds, s2 with KeepAlive 5 expires at 64 seconds.
    gNow += 59 * kSecond;  // s1 still alive
    server.SetSession(other);
    server.ReleaseSession();
    EXPECT_TRUE(rec.Lines.empty());

    // At 61 seconds s1 has expired, yet locking and releasing it again restamps it to expire at
    // 121 seconds, so nothing closes.
    gNow += 2 * kSecond;  // s1 expired, s2 not yet: releasing s1 again (re-locked) keeps it
    server.SetSession(mine);
    server.ReleaseSession();
    EXPECT_TRUE(rec.Lines.empty());
    // At 67 seconds s2's expiry at 64 has passed, so releasing s3 closes s2. The close events name
    // s2 because s2 is made the server's current session while they run.
    gNow += 6 * kSecond;  // s2 expired: the next release announces it with s2 made current
    TLcServerSession* third = new TLcServerSession("s3");
    server.SetSession(third);
    server.ReleaseSession();
    EXPECT_EQ(rec.Lines, (TLines{"provider sessionclose s2", "server sessionclose s2"}));
    EXPECT_EQ(server.Session(), nullptr);  // the previous current session is back
    DataSrvSessionCounts(unlocked, locked);
    // The closed s2 leaves the store, so only s1 and s3 remain unlocked.
    EXPECT_EQ(unlocked, 2);  // s1 and s3

    // A final expiry already past closes the session at its release.
    rec.Lines.clear();
    auto* ending = new TLcServerSession("s4");
    // Set one second in the past, so the release closes the session at once instead of waiting for
    // its expiry.
    ending->FinalExpires = gNow - kSecond;
    server.SetSession(ending);
    server.ReleaseSession();
    EXPECT_EQ(rec.Lines, (TLines{"provider sessionclose s4", "server sessionclose s4"}));
}

TEST_F(DataServer, SessionsOfAGoneServerCloseWithoutTellingIt)
{
    gNow = EncodeDate(2026, 3, 4);
    SetDataSrvClock(&TestClock);
    {
        TTestDataServer server(nullptr);
        server.SetSession(new TLcServerSession("old"));
        // The session outlives its server in the store once released.
        server.ReleaseSession();
    }
    gNow += 61 * kSecond;
    TRecorder rec;
    TTestDataServer next(nullptr);
    rec.Bind(next);
    next.SetSession(new TLcServerSession("new"));
    // At 61 seconds "old" expires and is closed without any event, since its server no longer
    // exists; only "new" is left unlocked.
    next.ReleaseSession();  // "old" expires here; its server is gone
    EXPECT_TRUE(rec.Lines.empty());
    int unlocked = -1, locked = -1;
    DataSrvSessionCounts(unlocked, locked);
    EXPECT_EQ(unlocked, 1);
}

TEST(DataServerSessions, ExpiryKeyIsTheTimeInSeventeenDigitsThenTheIdentifier)
{
    const TDateTime t = EncodeDate(2026, 3, 4) + EncodeTime(5, 6, 7, 89);
    // The 17 digits are the year in four, then month, day, hour, minute and second in two each,
    // then milliseconds in three, all zero-padded, so keys in the same format sort in time order
    // with the identifier right after them.
    EXPECT_EQ(DataSrvExpiryKey(t, "abc"), "20260304050607089abc");
}

}  // namespace
