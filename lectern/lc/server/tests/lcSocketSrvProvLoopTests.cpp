// The multi-threaded socket server provider on real loopback sockets under Wine: the sockets'
// events arrive on the message thread's hidden windows and run as jobs of the listener's and
// the connections' queues.
#include "ProviderRecorder.h"
#include "lectern/lc/sockets/tests/WinSockTestApi.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using ProviderLoop = ThreadedProviderUnits;

// Port "0" lets the system pick a free port, which LocalPort reports once listening. Listen(false)
// on a multi-threaded listener returns before it listens, so callers wait for ListenStart before
// reading the port.
TLcSocketServerProvider* StartListener(TRecorder& recorder)
{
    auto* listener = new TLcSocketServerProvider();
    listener->SetSocketClass(MakeWinSocket);
    listener->SetAddr("127.0.0.1");
    listener->SetPort("0");
    listener->SetMultiThreaded(true);
    recorder.Bind(listener);
    listener->Listen(false);
    return listener;
}

// Three rounds, each with a fresh recorder and listener. Four threads connect in a loop while the
// main thread stops the listener part way through. Afterwards every provider the listener made
// must have been released, and no socket may stay registered.
TEST_F(ProviderLoop, StoppingAListenerWhileClientsConnectFreesEveryConnection)
{
    TWinSockTestApi api;
    constexpr int kClients = 4;
    constexpr int kConnectsEach = 100;  // bounded: at most 400 connections
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        TRecorder recorder;
        TLcSocketServerProvider* listener = StartListener(recorder);
        ASSERT_TRUE(WaitFor([&] { return recorder.ListenStart == 1; }));
        int port = std::stoi(listener->LocalPort());
        std::atomic<int> connected{0};
        std::vector<std::thread> clients;
        for (int c = 0; c < kClients; ++c)
            clients.emplace_back([&] {
                for (int i = 0; i < kConnectsEach; ++i) {
                    TTestClient client;
                    if (!client.Connect(port))
                        return;  // the listener is gone
                    ++connected;
                    // Even-numbered connects send a request and odd ones send nothing, so the stop
                    // meets connections both with and without data waiting.
                    if (i % 2 == 0)
                        client.Send("GET / HTTP/1.1\r\n\r\n");
                }
            });
        // The recorder is new each round, yet the threshold grows (40, 80, 120) so later rounds
        // stop deeper into the load. The result is not asserted: on a timeout the stop happens
        // anyway.
        WaitFor([&] { return recorder.ClientConnect >= 40 * (round + 1); }, nullptr, 10);
        listener->Disconnect();
        // The clients are joined before the checks, so no connect can arrive after the counts are
        // read.
        for (auto& t : clients)
            t.join();
        ASSERT_TRUE(WaitFor([&] { return recorder.ListenStop == 1; }));
        // Released matching NewProviders shows that each connection made was freed exactly once,
        // however many the race let through.
        ASSERT_TRUE(WaitFor([&] { return recorder.Released == recorder.NewProviders && api.RegistryCount() == 0; }))
            << "made " << recorder.NewProviders << ", freed " << recorder.Released << ", open "
            << api.RegistryCount();
        EXPECT_GT(recorder.NewProviders, 0);
        listener->Release();
        // The listener's own release adds one more notification, hence NewProviders + 1.
        ASSERT_TRUE(WaitFor([&] { return recorder.Released == recorder.NewProviders + 1; }));
    }
}

}  // namespace

namespace {

// A connection that answers what it reads: "<" + text + ">".
class TEcho : public TObject {
public:
    explicit TEcho(TLcSocketServerProvider* connection) : FConnection(connection) {}
    // Reads whatever is pending and echoes it wrapped in angle brackets; an empty read writes
    // nothing.
    void Data()
    {
        const std::string text = FConnection->Read();
        if (!text.empty())
            FConnection->WriteBody("<" + text + ">", true);
    }

private:
    TLcSocketServerProvider* FConnection;
};

// A listener whose connections echo.
class TEchoListener : public TObject {
public:
    // Released counts release notifications from the listener and from every connection, since
    // both are bound to Gone.
    std::atomic<int> Started{0}, Released{0};
    TLcSocketServerProvider* Listener = new TLcSocketServerProvider();

    // Proto 1 is used below for datagrams and 0 for a stream. A null plugin leaves the data
    // untransformed. All handlers are set before Listen, so no event finds one missing.
    explicit TEchoListener(int proto, TLcCryptSteps* plugin = nullptr)
    {
        Listener->SetSocketClass(MakeWinSocket);
        Listener->SetAddr("127.0.0.1");
        Listener->SetPort("0");
        Listener->SetProto(proto);
        Listener->SetMultiThreaded(true);
        Listener->SetCryptPlugin(plugin);
        Listener->OnListenStart = TLcProviderNotify(this, &TEchoListener::ListenStart);
        Listener->OnNewProvider = TLcProviderNew(this, &TEchoListener::NewProvider);
        Listener->OnReadyToRelease = TLcProviderNotify(this, &TEchoListener::Gone);
        FListenerEcho = std::make_unique<TEcho>(Listener);
        Listener->OnDataReceived = TLcProviderNotify(FListenerEcho.get(), &TEcho::Data);  // datagrams
        Listener->Listen(false);
    }

private:
    void ListenStart() { ++Started; }
    void Gone() { ++Released; }
    void NewProvider(TLcConnectionProvider*& made)
    {
        auto* connection = new TLcSocketServerProvider();
        // The lock serialises the pushes into FEchoes. The TEcho objects live as long as this
        // listener, so a connection's data handler never points at a freed echo.
        std::lock_guard<std::mutex> guard(FLock);
        FEchoes.push_back(std::make_unique<TEcho>(connection));
        connection->OnDataReceived = TLcProviderNotify(FEchoes.back().get(), &TEcho::Data);
        connection->OnReadyToRelease = TLcProviderNotify(this, &TEchoListener::Gone);
        made = connection;
    }

    std::mutex FLock;
    std::unique_ptr<TEcho> FListenerEcho;
    std::vector<std::unique_ptr<TEcho>> FEchoes;
};

// Swaps the case of letters both ways, greets after connecting and says goodbye before a
// disconnect; a received "!" loses the connection.
class TSwapCase : public TLcCryptSteps {
public:
    std::atomic<int> AfterDisconnects{0};

    // XOR with 0x20 flips an ASCII letter's case ('a' 0x61 becomes 'A' 0x41), and applying it
    // twice restores the text. Other bytes pass unchanged.
    static std::string Swap(std::string s)
    {
        for (char& c : s)
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
                c ^= 0x20;
        return s;
    }
    int AfterConnect(std::uintptr_t, std::string& reply) override
    {
        reply = "HELLO\n";
        return kGoOn;
    }
    int DataReceived(std::uintptr_t, const std::string& received, std::string& plain, std::string&,
                     bool& moreToRead) override
    {
        moreToRead = false;
        // Any "!" in a received piece returns kLost without producing plain text.
        if (received.find('!') != std::string::npos)
            return kLost;
        plain = Swap(received);
        return kGoOn;
    }
    int DataToSend(std::uintptr_t, const std::string& plain, std::string& encoded) override
    {
        encoded = Swap(plain);
        return kGoOn;
    }
    int BeforeDisconnect(std::uintptr_t, std::string& text) override
    {
        text = "BYE\n";
        return kGoOn;
    }
    void AfterDisconnect(std::uintptr_t) override { ++AfterDisconnects; }
};

// Reads from a blocking client until `expected` bytes came or the connection ended.
std::string ReadSome(TTestClient& client, size_t expected)
{
    std::string got;
    // Recv may return up to 4096 bytes, so the result can exceed `expected`. An empty part ends
    // the loop, which is how a closed connection shows.
    while (got.size() < expected) {
        const std::string part = client.Recv(4096);
        if (part.empty())
            break;
        got += part;
    }
    return got;
}

TEST_F(ProviderLoop, UdpListenerAnswersEachDatagramsPeer)
{
    TWinSockTestApi api;
    TEchoListener echo(1);
    ASSERT_TRUE(WaitFor([&] { return echo.Started == 1; }));
    // The client is a UDP socket too. Its replies are collected by TRead, whose Fire appends each
    // received piece to got.
    auto* client = new TLcWinSocket();
    client->SetProto(1);
    client->SetAddr("127.0.0.1");
    client->SetPort(echo.Listener->LocalPort());
    std::string got;
    class TRead : public TObject {
    public:
        std::string* Into;
        void Fire(TLcSocketBase* s)
        {
            std::string text;
            s->ReceiveStr(text);
            *Into += text;
        }
    } read;
    read.Into = &got;
    client->OnDataReceived = TLcSockNotifyEvent(&read, &TRead::Fire);
    client->Connect();
    ASSERT_TRUE(api.PumpUntil([&] { return client->State() == kSockConnected; }));
    client->SendStr("one");
    ASSERT_TRUE(api.PumpUntil([&] { return got == "<one>"; }));
    client->SendStr("two");
    ASSERT_TRUE(api.PumpUntil([&] { return got == "<one><two>"; }));
    // The listener's peer port is the client's own port, so the answer went back to the sender of
    // the datagram.
    EXPECT_EQ(echo.Listener->PeerPort(), std::to_string(client->LocalPortNumber()));
    client->Release();
    echo.Listener->Release();
    // Released reaches 1 from the listener alone, because datagrams made no connection providers.
    EXPECT_TRUE(WaitFor([&] { return echo.Released == 1 && api.RegistryCount() == 0; }));
}

// A plug-in transforms the stream both ways: the connection reads and writes plain text, the
// peer sees it transformed, with the plug-in's greeting first and its goodbye last; a piece
// the plug-in refuses loses the connection.
TEST_F(ProviderLoop, CryptPluginTransformsTheStreamBothWays)
{
    TWinSockTestApi api;
    TSwapCase plugin;
    TEchoListener echo(0, &plugin);
    ASSERT_TRUE(WaitFor([&] { return echo.Started == 1; }));
    const int port = std::stoi(echo.Listener->LocalPort());

    TTestClient refused;
    ASSERT_TRUE(refused.Connect(port));
    // The greeting arrives as "HELLO\n", not case-swapped, so AfterConnect's reply bypasses
    // DataToSend.
    EXPECT_EQ(ReadSome(refused, 6), "HELLO\n");
    refused.Send("bad!");
    // "bad!" holds "!", so DataReceived returns kLost and the peer sees the close with no "BYE\n".
    EXPECT_EQ(ReadSome(refused, 100), "") << "lost: closed without goodbye";
    ASSERT_TRUE(WaitFor([&] { return echo.Released == 1; }));

    TTestClient client;
    ASSERT_TRUE(client.Connect(port));
    EXPECT_EQ(ReadSome(client, 6), "HELLO\n");
    client.Send("gET /a");
    EXPECT_EQ(ReadSome(client, 8), "<gET /a>") << "read as \"Get /A\", answered \"<Get /A>\"";
    // Stopping the listener ends the open connection. Its BeforeDisconnect text arrives unswapped,
    // just like the greeting.
    echo.Listener->Disconnect();
    EXPECT_EQ(ReadSome(client, 100), "BYE\n");
    ASSERT_TRUE(WaitFor([&] { return echo.Released == 2; }));
    // One AfterDisconnect for the lost connection and one for the stopped one.
    EXPECT_EQ(plugin.AfterDisconnects, 2);
    echo.Listener->Release();
    // Three releases: the two connections and the listener.
    EXPECT_TRUE(WaitFor([&] { return echo.Released == 3 && api.RegistryCount() == 0; }));
}

}  // namespace
