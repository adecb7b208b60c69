// The asynchronous socket on real loopback sockets under Wine: events come through the hidden
// main-thread windows and the dispatcher on this (the main) thread; the peers are blocking
// test clients.
#include "WinSockTestApi.h"

#include "lectern/lc/sockets/lcWinSock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Each byte is 'a' plus (i * 7 + i / 4093) mod 26, so i = 0 gives 'a', i = 1 gives 'h' and i = 4
// gives 'c'. The i / 4093 term adds one letter every 4093 bytes. Without it the pattern repeats
// every 26 bytes, and a chunk shifted by a multiple of 26 would still compare equal.
std::string Pattern(size_t size)
{
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>('a' + (i * 7 + i / 4093) % 26);
    return s;
}

// A listening socket and the sockets it accepted, with counts of what happened to them.
class TServer : public TObject {
public:
    // Port "0" lets the system choose a free port. Port is read back from GetLocalPort only after
    // Listen, once the socket is bound.
    explicit TServer(TWinSockTestApi& api) : FApi(api)
    {
        Listener = new TLcWinSocket();
        Listener->SetAddr("127.0.0.1");
        Listener->SetPort("0");
        Listener->OnSessionAvailable = TLcSockNotifyEvent(this, &TServer::Accept);
        Listener->Listen();
        Port = std::stoi(Listener->GetLocalPort());
    }
    // Accepted sockets still in Clients are released before the listener. Sockets released by
    // ReleaseOnClose have already been erased, so none is released twice.
    ~TServer() override
    {
        for (TLcWinSocket* s : Clients)
            s->Release();
        if (Listener)
            Listener->Release();
    }

    // Releases a client from inside its own closed event.
    bool ReleaseOnClose = false;
    // When set, this replaces the default handling, which reads into Received.
    std::function<void(TLcWinSocket*)> OnReceived;

    TLcWinSocket* Listener;
    int Port = 0;
    std::vector<TLcWinSocket*> Clients;
    int Accepted = 0;
    // Counts data-sent events over all accepted sockets. Tests wait for the first one as the sign
    // that a new socket is connected and idle.
    int SentEvents = 0;
    int Closed = 0;
    std::string Received;

private:
    // GetNewSocket may return null; then nothing is counted. The handlers are attached before
    // StartNewSocket so the socket's first events already reach them.
    void Accept(TLcSocketBase* sender)
    {
        auto* s = static_cast<TLcWinSocket*>(sender->GetNewSocket());
        if (!s)
            return;
        ++Accepted;
        s->OnDataSent = TLcSockNotifyEvent(this, &TServer::Sent);
        s->OnDataReceived = TLcSockNotifyEvent(this, &TServer::Read);
        s->OnChangeState = TLcSockStateEvent(this, &TServer::State);
        Clients.push_back(s);
        s->StartNewSocket();
    }
    void Sent(TLcSocketBase*) { ++SentEvents; }
    void Read(TLcSocketBase* sender)
    {
        auto* s = static_cast<TLcWinSocket*>(sender);
        if (OnReceived) {
            OnReceived(s);
            return;
        }
        std::string text;
        s->ReceiveStr(text);
        Received += text;
    }
    // Only the closed state is counted. With ReleaseOnClose the socket leaves Clients before
    // Release, so the destructor does not release it again; std::find assumes it is still listed.
    void State(TLcSocketBase* sender, int state)
    {
        if (state != kSockClosed)
            return;
        ++Closed;
        if (ReleaseOnClose) {
            auto* s = static_cast<TLcWinSocket*>(sender);
            Clients.erase(std::find(Clients.begin(), Clients.end(), s));
            s->Release();
        }
    }

    TWinSockTestApi& FApi;
};

// A second listener fails in two ways: with no port, and on the port the first listener holds.
// Each failure must give its message and its LastError.
TEST(WinSocketLoop, SetupErrorsOfListen)
{
    TWinSockTestApi api;
    TServer first(api);
    struct Case {
        const char* name;
        std::string addr;
        std::string port;
        std::string message;
        int lastError;
    } cases[] = {
        {"empty port", "127.0.0.1", "", "listen: port not assigned", 10022},
        {"port in use", "127.0.0.1", std::to_string(first.Port),
         "Error #10048 in \"Bind\": Address or Port already in use", 10048},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* socket = new TLcWinSocket();
        socket->SetAddr(c.addr);
        socket->SetPort(c.port);
        // This value stays only if Listen returns without throwing.
        std::string message = "(no error)";
        try {
            socket->Listen();
        } catch (const ELcSocketError& e) {
            message = e.Message();
        }
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(socket->LastError(), c.lastError);
        socket->Release();
    }
    EXPECT_EQ(api.RegistryCount(), 1u);  // the first listener only
}

TEST(WinSocketLoop, QueuedSendsGoOutInOrderWithOneDataSentEvent)
{
    TWinSockTestApi api;
    TServer server(api);
    TTestClient client;
    ASSERT_TRUE(client.Connect(server.Port));
    ASSERT_TRUE(api.PumpUntil([&] { return server.SentEvents == 1; }));  // connected and idle
    TLcWinSocket* s = server.Clients.at(0);
    // 4 << 20 is 4,194,304 bytes, followed by 6 + 5 bytes of "second" and "third", giving the 11
    // in the reader's target.
    const std::string big = Pattern(4 << 20);
    s->SendStr(big);
    s->SendStr("second");
    s->SendStr("third");
    EXPECT_FALSE(s->AllSent());  // 4 MiB do not fit in the system's buffers at once
    std::string got;
    std::atomic<bool> readerDone{false};
    // The blocking Recv runs on its own thread because the main thread must keep pumping messages,
    // or the server socket never gets the write events it needs to send the rest.
    std::thread reader([&] {
        while (got.size() < big.size() + 11) {
            std::string part = client.Recv(65536);
            if (part.empty())
                break;
            got += part;
        }
        readerDone = true;
    });
    // Waits for the reader's end, an empty send queue and the second data-sent event, whichever
    // comes last.
    bool finished = api.PumpUntil([&] { return readerDone && s->AllSent() && server.SentEvents >= 2; });
    reader.join();
    ASSERT_TRUE(finished);
    EXPECT_EQ(got.size(), big.size() + 11);
    EXPECT_TRUE(got == big + "secondthird");
    api.PumpUntil([] { return false; }, 200);  // let any further event arrive
    // Exactly two data-sent events: one when the socket became idle after accepting, and one after
    // all three queued texts went out.
    EXPECT_EQ(server.SentEvents, 2);
}

TEST(WinSocketLoop, SlowReaderPulls8MiB)
{
    TWinSockTestApi api;
    TServer server(api);
    TTestClient client;
    ASSERT_TRUE(client.Connect(server.Port));
    ASSERT_TRUE(api.PumpUntil([&] { return server.SentEvents == 1; }));
    TLcWinSocket* s = server.Clients.at(0);
    // 8 MiB against a reader that sleeps 2 ms after every 8 reads of up to 16384 bytes, so the
    // sender keeps hitting a full buffer and waiting for write events.
    const std::string data = Pattern(8 << 20);
    s->SendStr(data);
    std::string got;
    std::atomic<bool> readerDone{false};
    std::thread reader([&] {
        int chunks = 0;
        while (got.size() < data.size()) {
            std::string part = client.Recv(16384);
            if (part.empty())
                break;
            got += part;
            if (++chunks % 8 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        readerDone = true;
    });
    // The timeout is 60 seconds here, for the slow reader.
    bool finished = api.PumpUntil([&] { return readerDone.load(); }, 60000);
    reader.join();
    ASSERT_TRUE(finished);
    EXPECT_EQ(got.size(), data.size());
    EXPECT_TRUE(got == data);
    // The second data-sent event may arrive after the reader has finished, so it is waited for
    // separately.
    EXPECT_TRUE(api.PumpUntil([&] { return s->AllSent() && server.SentEvents == 2; }));
}

TEST(WinSocketLoop, PeerResetMidTransferClosesTheSocket)
{
    TWinSockTestApi api;
    TServer server(api);
    // The closed event frees the socket itself, which the test then sees as an empty Clients list.
    server.ReleaseOnClose = true;
    TTestClient client;
    ASSERT_TRUE(client.Connect(server.Port));
    ASSERT_TRUE(api.PumpUntil([&] { return server.SentEvents == 1; }));
    server.Clients.at(0)->SendStr(Pattern(8 << 20));
    // Reading some data first makes sure the transfer is under way when the peer resets.
    std::string first = client.Recv(65536);
    EXPECT_FALSE(first.empty());
    client.Reset();
    EXPECT_TRUE(api.PumpUntil([&] { return server.Closed == 1; }));
    EXPECT_TRUE(server.Clients.empty());
    EXPECT_EQ(api.RegistryCount(), 1u);
}

TEST(WinSocketLoop, CloseTwiceAndReleaseInsideAnEvent)
{
    TWinSockTestApi api;
    TServer server(api);
    TTestClient client;
    ASSERT_TRUE(client.Connect(server.Port));
    ASSERT_TRUE(api.PumpUntil([&] { return server.SentEvents == 1; }));
    TLcWinSocket* s = server.Clients.at(0);
    bool released = false;
    server.OnReceived = [&](TLcWinSocket* socket) {
        std::string text;
        socket->ReceiveStr(text);
        server.Received += text;
        socket->Release();  // carried out when this event ends
        socket->Close();    // still alive here
        socket->Close();
        released = true;
    };
    client.Send("hello");
    ASSERT_TRUE(api.PumpUntil([&] { return released; }));
    // The socket freed itself in its event, so it is removed without a release; otherwise the
    // server's destructor would release it again.
    server.Clients.clear();
    EXPECT_EQ(server.Received, "hello");
    // Two calls to Close still give one closed event.
    EXPECT_EQ(server.Closed, 1);
    EXPECT_EQ(api.RegistryCount(), 1u);
    EXPECT_TRUE(client.Recv(16).empty());  // the server side is gone
}

TEST(WinSocketLoop, ThousandConnectCloseCyclesLeaveTheRegistryEmpty)
{
    TWinSockTestApi api;
    {
        TServer server(api);
        server.ReleaseOnClose = true;
        // Each cycle waits for its accept and then its close, so both counters step by exactly one
        // per connection.
        for (int i = 0; i < 1000; ++i) {
            TTestClient client;
            ASSERT_TRUE(client.Connect(server.Port)) << i;
            ASSERT_TRUE(api.PumpUntil([&] { return server.Accepted == i + 1; })) << i;
            client.Close();
            ASSERT_TRUE(api.PumpUntil([&] { return server.Closed == i + 1; })) << i;
        }
        EXPECT_TRUE(server.Clients.empty());
        EXPECT_EQ(api.RegistryCount(), 1u);
    }
    // Once the server is destroyed, its listener leaves the registry too.
    EXPECT_EQ(api.RegistryCount(), 0u);
}

}  // namespace

namespace {

// Calls a function on a socket event.
class TOnEvent : public TObject {
public:
    std::function<void(TLcWinSocket*)> Body;
    // The sender is cast to TLcWinSocket before Body is called; Body must be set before any event
    // fires.
    void Fire(TLcSocketBase* sender) { Body(static_cast<TLcWinSocket*>(sender)); }
    TLcSockNotifyEvent Event() { return TLcSockNotifyEvent(this, &TOnEvent::Fire); }
};

// A datagram listener echoes what a datagram client sends it; the client is bound to a port
// of its own, the one the listener sees the datagrams come from.
TEST(WinSocketLoop, UdpEcho)
{
    TWinSockTestApi api;
    auto* server = new TLcWinSocket();
    server->SetProto(1);
    server->SetAddr("127.0.0.1");
    server->SetPort("0");
    std::string peerPort;
    TOnEvent echo;
    echo.Body = [&](TLcWinSocket* s) {
        std::string text;
        // The reply is sent only when something was read. The sender's port is kept so it can be
        // checked against the client's bound port.
        if (s->ReceiveStr(text) > 0) {
            peerPort = s->GetPeerPort();
            s->SendStr("echo " + text);
        }
    };
    server->OnDataReceived = echo.Event();
    server->Listen();
    // A datagram listener reports connected right after Listen, not listening.
    ASSERT_EQ(server->State(), kSockConnected);

    auto* client = new TLcWinSocket();
    client->SetProto(1);
    client->SetAddr("127.0.0.1");
    client->SetPort(server->GetLocalPort());
    std::string got;
    TOnEvent read;
    read.Body = [&](TLcWinSocket* s) {
        std::string text;
        s->ReceiveStr(text);
        got += text;
    };
    client->OnDataReceived = read.Event();
    client->Connect();
    // The local port is known right after Connect because the datagram client binds before it
    // connects.
    EXPECT_GT(client->LocalPortNumber(), 0);
    ASSERT_TRUE(api.PumpUntil([&] { return client->State() == kSockConnected; }));
    EXPECT_EQ(client->SendStr("ping"), 4);
    ASSERT_TRUE(api.PumpUntil([&] { return got == "echo ping"; }));
    EXPECT_EQ(peerPort, std::to_string(client->LocalPortNumber()));
    client->Release();
    // No TServer is used in this test, so releasing both sockets must leave the registry empty.
    server->Release();
    EXPECT_EQ(api.RegistryCount(), 0u);
}

// A stream client with a local address binds it before it connects: the listener's accepted
// socket sees the client's port as its peer's.
TEST(WinSocketLoop, TcpClientWithALocalBind)
{
    TWinSockTestApi api;
    TServer server(api);
    auto* client = new TLcWinSocket();
    client->SetAddr("127.0.0.1");
    client->SetPort(std::to_string(server.Port));
    client->SetLocalAddr("127.0.0.1");
    client->Connect();
    // The local address makes the stream client bind before connecting, so its port is set before
    // any event is pumped.
    ASSERT_GT(client->LocalPortNumber(), 0);
    ASSERT_TRUE(api.PumpUntil([&] { return server.Accepted == 1 && client->State() == kSockConnected; }));
    // The accepted socket reaches connected through its own events, which may come after the
    // client's, so it gets a wait of its own.
    ASSERT_TRUE(api.PumpUntil([&] { return server.Clients.at(0)->State() == kSockConnected; }));
    EXPECT_EQ(server.Clients.at(0)->GetPeerPort(), std::to_string(client->LocalPortNumber()));
    EXPECT_EQ(client->GetLocalPort(), std::to_string(client->LocalPortNumber()));
    client->Release();
}

}  // namespace
