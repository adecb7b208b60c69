// The socket server provider driven by a scripted fake of WinSock (host and Wine).
#include "lectern/lc/sockets/tests/FakeSocketApi.h"
#include "lectern/lc/base/tests/LogCapture.h"
#include "ProviderRecorder.h"

#include "lectern/lc/conn/lcConn.h"
#include "lectern/lc/server/lcSocketSrvProv.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <utility>

namespace {

TSocket ListenHandle(TFakeSocketApi& api)
{
    // Takes the registry's first entry. The tests call this right after listening, or while only
    // the listening socket is registered.
    std::lock_guard<std::recursive_mutex> guard(api.M);
    return api.Registry.begin()->second;
}

// A client arrives: a handle waits in the listener's backlog, then the accept event.
TSocket Arrive(TFakeSocketApi& api, TSocket listener)
{
    TSocket peer = api.NewHandle();
    {
        // The handle goes into the backlog under the fake's lock before the accept event, so the
        // accept finds it there.
        std::lock_guard<std::recursive_mutex> guard(api.M);
        api.Fake(listener).Backlog.push_back(peer);
    }
    api.Event(listener, kFdAccept);
    return peer;
}

// A multi-threaded listener asked to listen (its queue starts it).
TLcSocketServerProvider* ThreadedListener(TRecorder& recorder)
{
    TLcSocketServerProvider* listener = Listener(recorder);
    listener->SetMultiThreaded(true);
    // Listen returns before the listener's queue has started it; callers wait for ListenStart.
    listener->Listen(false);
    return listener;
}

TEST(SocketServerProvider, ListenErrorsReachTheErrorTriggersAndNothingLeavesListen)
{
    TFakeSocketApi api;
    TRecorder recorder;
    // A blank port is reported through the plain error trigger, not the listen-error one.
    TLcSocketServerProvider* empty = Listener(recorder, "  ");
    empty->Listen(false);
    EXPECT_EQ(recorder.Errors, std::vector<std::string>{"Port undefined."});
    empty->Release();

    api.FailOn["bind"] = 10048;
    TLcSocketServerProvider* inUse = Listener(recorder);
    // A failed bind is reported, not thrown. The listener stays closed with no socket, and the
    // half-made socket is gone from the registry.
    EXPECT_NO_THROW(inUse->Listen(false));
    EXPECT_EQ(recorder.ListenErrors,
              std::vector<std::string>{"Error #10048 in \"Bind\": Address or Port already in use"});
    EXPECT_EQ(inUse->GetState(), kLcStateClosed);
    EXPECT_EQ(inUse->Socket(), nullptr);
    EXPECT_TRUE(api.Registry.empty());
    inUse->Release();
}

TEST(SocketServerProvider, SingleThreadedAcceptConnectReadAndStop)
{
    TFakeSocketApi api;
    TRecorder recorder;
    TLcSocketServerProvider* listener = Listener(recorder);
    listener->Listen(false);
    EXPECT_EQ(listener->GetState(), kLcStateListening);
    EXPECT_EQ(recorder.ListenStart, 1);
    TSocket listenHandle = ListenHandle(api);

    // A refused client: released at once, no provider made.
    recorder.Refuse = true;
    // Single-threaded, the accept is handled inside api.Event itself: the refused socket is
    // already closed when the counts are read, and no provider was made.
    Arrive(api, listenHandle);
    EXPECT_EQ(recorder.NewProviders, 0);
    EXPECT_EQ(api.RegistryCount(), 1u);
    recorder.Refuse = false;

    TSocket peers[3];
    for (TSocket& peer : peers) {
        peer = Arrive(api, listenHandle);
        api.Event(peer, kFdWrite);  // the first write event: connected
    }
    // The pump delivers the posted work of the three write events, after which each connection
    // reports both its client connect and its connect.
    api.Pump();
    EXPECT_EQ(recorder.ClientConnect, 3);
    EXPECT_EQ(recorder.Connect, 3);
    EXPECT_EQ(listener->AcceptedCount(), 3);
    api.Fake(peers[2]).Incoming = "GET / HTTP/1.1\r\n\r\n";
    // The read is handled within the event call, so the received text is checked without a pump.
    api.Event(peers[2], kFdRead);
    EXPECT_EQ(recorder.Received, "GET / HTTP/1.1\r\n\r\n");

    // The peer of the first one closes: that connection ends and is freed.
    api.Event(peers[0], kFdClose);
    EXPECT_EQ(recorder.Disconnect, 1);
    EXPECT_EQ(recorder.ClientDisconnect, 1);
    EXPECT_EQ(recorder.Released, 1);
    EXPECT_EQ(listener->AcceptedCount(), 2);

    // Stopping the listener ends the two remaining connections, bringing every count to 3, and
    // closes the listening socket as well: the registry is empty.
    listener->Disconnect();
    EXPECT_EQ(recorder.ListenStop, 1);
    EXPECT_EQ(recorder.Disconnect, 3);
    EXPECT_EQ(recorder.ClientDisconnect, 3);
    EXPECT_EQ(recorder.Released, 3);
    EXPECT_TRUE(api.Registry.empty());
    listener->Release();
    // The listener's own release is the fourth.
    EXPECT_EQ(recorder.Released, 4);
}

TEST(SocketServerProvider, CheckRefusesASocketWithoutAddressesAndClosesIt)
{
    TFakeSocketApi api;
    TRecorder recorder;
    TLcSocketServerProvider* listener = Listener(recorder);
    listener->Listen(false);
    Arrive(api, ListenHandle(api));
    TLcSocketServerProvider* connection = recorder.LastConnection;
    ASSERT_NE(connection, nullptr);
    // Not connected yet: the socket knows no local address.
    std::string message;
    try {
        // Check runs before the first write event, so the socket has no local address. Check
        // raises, and the socket it closed ends and frees its connection, leaving only the
        // listening socket.
        connection->Check();
    } catch (const ELcSocketError& e) {
        message = e.Message();
    }
    EXPECT_EQ(message, "Socket not connected to local address.");
    EXPECT_EQ(recorder.Released, 1);  // the closed socket ended its connection
    EXPECT_EQ(api.RegistryCount(), 1u);
    listener->Release();
}

// Swaps the case of letters both ways and greets after connecting; a piece holding "boom"
// makes it raise.
class TSwapCasePlugin : public TLcCryptSteps {
public:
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
    // "boom" anywhere in a received piece makes this step throw instead of returning a code.
    int DataReceived(std::uintptr_t, const std::string& received, std::string& plain, std::string&, bool&) override
    {
        if (received.find("boom") != std::string::npos)
            throw Exception("plug-in broke");
        plain = Swap(received);
        return kGoOn;
    }
    int DataToSend(std::uintptr_t, const std::string& plain, std::string& encoded) override
    {
        encoded = Swap(plain);
        return kGoOn;
    }
};

TEST(SocketServerProvider, CryptPluginStepsAndALostConnection)
{
    TFakeSocketApi api;
    TRecorder recorder;
    TSwapCasePlugin plugin;
    TLcSocketServerProvider* listener = Listener(recorder);
    listener->SetCryptPlugin(&plugin);
    listener->Listen(false);
    TSocket peer = Arrive(api, ListenHandle(api));
    api.Event(peer, kFdWrite);  // connected: the greeting goes out as it is
    api.Pump();
    EXPECT_EQ(recorder.Connect, 1);
    // The greeting goes out as it is, with no case swap.
    EXPECT_EQ(api.Fake(peer).Sent, "HELLO\n");
    api.Fake(peer).Incoming = "gET /A";
    api.Event(peer, kFdRead);
    // The peer's "gET /A" reaches the handler swapped, as "Get /a".
    EXPECT_EQ(recorder.Received, "Get /a");
    TLcSocketServerProvider* connection = recorder.LastConnection;
    connection->WriteBody("Answer", true);
    api.Pump();
    // "Answer" is encoded by DataToSend into "aNSWER" and follows the greeting.
    EXPECT_EQ(api.Fake(peer).Sent, "HELLO\naNSWER");
    EXPECT_EQ(connection->LastWrite(), 6) << "the plain bytes, once their encoded bytes are out";

    // The plug-in's throw loses the connection: it disconnects and is freed, and only the
    // listening socket remains.
    api.Fake(peer).Incoming = "boom";
    api.Event(peer, kFdRead);
    api.Pump();
    EXPECT_EQ(recorder.Disconnect, 1);
    EXPECT_EQ(recorder.Released, 1);
    EXPECT_EQ(api.RegistryCount(), 1u);
    listener->Release();
}

// A plug-in whose every step raises.
class TBrokenPlugin : public TLcCryptSteps {
public:
    // DataToSend and DataReceived never run in the test below, since nothing is read or written,
    // so their messages never reach the log.
    int AfterConnect(std::uintptr_t, std::string&) override { throw Exception("after connect broke"); }
    int DataReceived(std::uintptr_t, const std::string&, std::string&, std::string&, bool&) override
    {
        throw Exception("received broke");
    }
    int DataToSend(std::uintptr_t, const std::string&, std::string&) override { throw Exception("to send broke"); }
    int BeforeDisconnect(std::uintptr_t, std::string&) override { throw Exception("before broke"); }
    void AfterDisconnect(std::uintptr_t) override { throw Exception("after disconnect broke"); }
};

// A socket whose first Close and first Release raise once they have done their work (a release
// inside an event finishes later, by a second Release, when the event ends).
class TBrittleSocket : public TLcWinSocket {
public:
    TLcSocketBase* Create() const override { return new TBrittleSocket(); }
    void Close() override
    {
        TLcWinSocket::Close();
        // std::exchange sets the flag and returns its old value, so only the first Close raises,
        // and only after the real close has run.
        if (!std::exchange(FCloseRaised, true))
            throw Exception("close broke");
    }
    void Release() override
    {
        // The flag is read into a local before the base Release, which may free this socket; after
        // that call, only the local is used.
        const bool raise = !std::exchange(FReleaseRaised, true);
        TLcWinSocket::Release();  // may free this socket
        if (raise)
            throw Exception("release broke");
    }

private:
    bool FCloseRaised = false;
    bool FReleaseRaised = false;
};
TLcSocketBase* MakeBrittleSocket() { return new TBrittleSocket(); }

class TRaisingHandler : public TObject {
public:
    void Raise() { throw Exception("handler broke"); }

    CL_CLASS_NAME(TRaisingHandler)
};

// What raises in a plug-in step, a socket's close or release or an event handler is logged
// under the step's name and goes no further: the connection is lost, closed and freed.
TEST(SocketServerProvider, AStepThatRaisesIsLoggedUnderItsNameAndGoesNoFurther)
{
    TLogCapture log("srvprov_steps");
    TFakeSocketApi api;
    TRecorder recorder;
    TBrokenPlugin plugin;
    TRaisingHandler handler;
    TLcSocketServerProvider* listener = Listener(recorder);
    listener->SetSocketClass(MakeBrittleSocket);
    listener->SetCryptPlugin(&plugin);
    listener->Listen(false);
    TSocket peer = Arrive(api, ListenHandle(api));
    TLcSocketServerProvider* connection = recorder.LastConnection;
    ASSERT_NE(connection, nullptr);
    connection->OnClientDisconnect = TLcProviderNotify(&handler, &TRaisingHandler::Raise);
    // AfterConnect raises on the first write event, so the connection never reports Connect; it is
    // lost and freed.
    EXPECT_NO_THROW(api.Event(peer, kFdWrite));  // connected: AfterConnect raises, the connection is lost
    EXPECT_NO_THROW(api.Pump());
    EXPECT_EQ(recorder.Connect, 0);
    EXPECT_EQ(recorder.Released, 1);
    EXPECT_EQ(api.RegistryCount(), 1u);
    EXPECT_NO_THROW(listener->Disconnect());
    EXPECT_EQ(recorder.ListenStop, 1);
    listener->Release();

    // The logs are compared whole, so the order is fixed. The three plug-in steps that ran each
    // log under their own name, the handler's throw logs as an EVENT, and each brittle socket's
    // first Close and first Release log as errors under two step names, four lines in all.
    EXPECT_EQ(log.Text("PLUGIN"),
              "TLcSocketServerProvider CryptPlugin.AfterConnect Exception! Exception: after connect broke\r\n"
              "TLcSocketServerProvider CryptPlugin.BeforeDisconnect Exception! Exception: before broke\r\n"
              "TLcSocketServerProvider CryptPlugin.AfterDisconnect Exception! Exception: after disconnect broke\r\n");
    EXPECT_EQ(log.Text("EVENT"),
              "TLcSocketServerProvider OnSocketClosed.TriggerConnectionLost Exception! Exception: handler broke\r\n");
    EXPECT_EQ(log.Text("ERROR"),
              "TLcSocketServerProvider SesClosed MyCon.Close Exception! Exception: close broke\r\n"
              "TLcSocketServerProvider SesClosed MyCon.Release Exception! Exception: release broke\r\n"
              "TLcSocketServerProvider.InternalDisconnect: MyCon2.Close Exception! Exception: close broke\r\n"
              "TLcSocketServerProvider.InternalDisconnect: MyCon2.Release Exception! Exception: release broke\r\n");
}

using SocketServerProviderThreaded = ThreadedProviderUnits;

TEST_F(SocketServerProviderThreaded, FailedAcceptAddsNoClientThenStopReleasesEveryClient)
{
    TFakeSocketApi api;
    TRecorder recorder;
    TLcSocketServerProvider* listener = ThreadedListener(recorder);
    ASSERT_TRUE(WaitFor([&] { return recorder.ListenStart == 1; }));
    TSocket listenHandle = ListenHandle(api);

    // A failed provider creation closes the accepted socket, so the registry drops back to the
    // listening socket and no client queue is made.
    recorder.FailNewProvider = true;
    Arrive(api, listenHandle);
    ASSERT_TRUE(WaitFor([&] { return api.RegistryCount() == 1 && api.SocketsClosed == 1; }, [&] { api.Pump(); }));
    EXPECT_EQ(listener->ClientThreadCount(), 0);
    EXPECT_EQ(recorder.ClientConnect, 0);
    recorder.FailNewProvider = false;

    TSocket peers[3];
    for (TSocket& peer : peers)
        peer = Arrive(api, listenHandle);
    // Four registered sockets: the listening one plus the three clients.
    ASSERT_TRUE(WaitFor([&] { return recorder.ClientConnect == 3 && api.RegistryCount() == 4; }, [&] { api.Pump(); }));
    for (TSocket peer : peers)
        api.Event(peer, kFdWrite);
    ASSERT_TRUE(WaitFor([&] { return recorder.Connect == 3; }, [&] { api.Pump(); }));
    EXPECT_EQ(listener->ClientThreadCount(), 3);

    listener->Disconnect();
    // Stopping frees the three connections; the listener's own release later makes the fourth.
    ASSERT_TRUE(WaitFor([&] { return recorder.Released == 3; }, [&] { api.Pump(); }));
    EXPECT_EQ(recorder.ListenStop, 1);
    EXPECT_EQ(recorder.Disconnect, 3);
    EXPECT_EQ(recorder.ClientDisconnect, 3);
    EXPECT_TRUE(WaitFor([&] { return api.RegistryCount() == 0; }, [&] { api.Pump(); }));
    listener->Release();
    EXPECT_TRUE(WaitFor([&] { return recorder.Released == 4; }, [&] { api.Pump(); }));
}

TEST_F(SocketServerProviderThreaded, StoppingWhileClientsArriveLosesNothing)
{
    TFakeSocketApi api;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        TRecorder recorder;
        TLcSocketServerProvider* listener = ThreadedListener(recorder);
        ASSERT_TRUE(WaitFor([&] { return recorder.ListenStart == 1; }));
        TSocket listenHandle = ListenHandle(api);
        for (int i = 0; i < 10; ++i) {
            TSocket peer = Arrive(api, listenHandle);
            api.Event(peer, kFdWrite);
            // The stop comes after six arrivals while four more follow. How many become
            // connections depends on the race, so only the balance of made and freed is checked.
            if (i == 5)
                listener->Disconnect();
        }
        ASSERT_TRUE(WaitFor([&] { return recorder.ListenStop == 1 && api.RegistryCount() == 0; }, [&] { api.Pump(); }));
        // every connection that was made was freed again
        ASSERT_TRUE(WaitFor([&] { return recorder.Released == recorder.NewProviders; }, [&] { api.Pump(); }));
        listener->Release();
        ASSERT_TRUE(WaitFor([&] { return recorder.Released == recorder.NewProviders + 1; }, [&] { api.Pump(); }));
    }
}

}  // namespace

namespace {

TEST_F(SocketServerProviderThreaded, RestartPostedBehindAStopIsNotLost)
{
    TFakeSocketApi api;
    TRecorder recorder;
    TLcSocketServerProvider* listener = Listener(recorder);
    listener->SetMultiThreaded(true);
    for (int round = 1; round <= 20; ++round) {
        SCOPED_TRACE(round);
        // The counters are reset at the end of each round to equal the round number. In round 1:
        // the listen gives start 1, the stop and restart give start 2 and stop 1, the reset sets
        // start back to 1, and the second stop gives stop 2, reset to 1. Round 2 then expects
        // start 2.
        listener->Listen(round > 1);
        ASSERT_TRUE(WaitFor([&] { return recorder.ListenStart == round && listener->GetState() == kLcStateListening; }));
        // The stop ends the listener's queue; the restart lands in it or behind it.
        listener->Disconnect();
        if (round < 20) {
            listener->Listen(true);
            ASSERT_TRUE(WaitFor([&] { return recorder.ListenStart == round + 1; }));
        }
        ASSERT_TRUE(WaitFor([&] { return recorder.ListenStop == round; }));
        recorder.ListenStart = round;  // the next round listens again itself
        ASSERT_TRUE(WaitFor([&] { return listener->GetState() == kLcStateListening || round == 20; }));
        if (round < 20) {
            listener->Disconnect();
            ASSERT_TRUE(WaitFor([&] { return listener->GetState() == kLcStateClosed && recorder.ListenStop == round + 1; }));
            recorder.ListenStop = round;
        }
    }
    // Every socket is closed before the release; the release adds the one notification.
    ASSERT_TRUE(WaitFor([&] { return api.RegistryCount() == 0; }));
    listener->Release();
    EXPECT_TRUE(WaitFor([&] { return recorder.Released == 1; }));
}

TEST_F(SocketServerProviderThreaded, ReleasingTheListenerWithClientsFreesEveryoneOnce)
{
    TFakeSocketApi api;
    TRecorder recorder;
    TLcSocketServerProvider* listener = ThreadedListener(recorder);
    ASSERT_TRUE(WaitFor([&] { return recorder.ListenStart == 1; }));
    TSocket listenHandle = ListenHandle(api);
    for (int i = 0; i < 5; ++i)
        api.Event(Arrive(api, listenHandle), kFdWrite);
    ASSERT_TRUE(WaitFor([&] { return recorder.ClientConnect == 5; }, [&] { api.Pump(); }));
    // Five connections plus the listener make six releases. The count reaching exactly 6 shows no
    // one was freed twice or missed.
    listener->Release();  // frees the listener while its client queues still run
    ASSERT_TRUE(WaitFor([&] { return recorder.Released == 6; }, [&] { api.Pump(); }));
    EXPECT_TRUE(WaitFor([&] { return api.RegistryCount() == 0; }, [&] { api.Pump(); }));
}

}  // namespace

namespace {

// A client queue that ends while its listener lives, then the listener released while it
// listens: both queues' ends take the listener's lock and the link's lock, in one order.
TEST_F(SocketServerProviderThreaded, ClientEndsThenTheListeningListenerIsReleased)
{
    TFakeSocketApi api;
    TRecorder recorder;
    TLcSocketServerProvider* listener = ThreadedListener(recorder);
    ASSERT_TRUE(WaitFor([&] { return recorder.ListenStart == 1; }));
    TSocket peer = Arrive(api, ListenHandle(api));
    ASSERT_TRUE(WaitFor([&] { return recorder.ClientConnect == 1 && api.RegistryCount() == 2; }, [&] { api.Pump(); }));
    api.Event(peer, kFdWrite);
    ASSERT_TRUE(WaitFor([&] { return recorder.Connect == 1; }, [&] { api.Pump(); }));
    api.Event(peer, kFdClose);
    // The client's queue has ended while the listener still listens.
    ASSERT_TRUE(WaitFor([&] { return recorder.Released == 1 && listener->ClientThreadCount() == 0; }, [&] { api.Pump(); }));
    listener->Release();
    ASSERT_TRUE(WaitFor([&] { return recorder.Released == 2; }, [&] { api.Pump(); }));
    // Releasing a listener that is still listening also stops it.
    EXPECT_EQ(recorder.ListenStop, 1);
    EXPECT_TRUE(WaitFor([&] { return api.RegistryCount() == 0; }, [&] { api.Pump(); }));
}

// A job that raises on a queue is logged under the name of the job the queue had got to, and
// the queue goes on.
TEST_F(SocketServerProviderThreaded, AJobThatRaisesIsLoggedWithTheJobItsQueueHadGotTo)
{
    TLogCapture log("srvprov_jobs");
    TFakeSocketApi api;
    TRecorder recorder;
    TLcSocketServerProvider* listener = ThreadedListener(recorder);
    ASSERT_TRUE(WaitFor([&] { return recorder.ListenStart == 1; }));
    // The expected lines are compared exactly, and the client's line is appended after the
    // listener's, so each stray job logs once on the queue it was posted to.
    const std::string strayOnListener = "SRV:TLcSocketServerThread.RunJob \"(else: \"TLcBaseMessage\")\" Exception! "
                                        "Exception: Error!! TLcThread -> Unknown Job class: TLcBaseMessage\r\n";
    const std::string strayOnClient = "SRV:TLcSocketClientThread.RunJob \"(else: \"TLcBaseMessage\")\" Exception! "
                                      "Exception: Error!! TLcThread -> Unknown Job class: TLcBaseMessage\r\n";
    TLcBaseMessage stray("stray");  // no job a queue knows
    ASSERT_TRUE(listener->PostJob(&stray, false));
    ASSERT_TRUE(WaitFor([&] { return log.Text("ERROR") == strayOnListener; }, nullptr, 5)) << log.Text("ERROR");
    TSocket peer = Arrive(api, ListenHandle(api));
    ASSERT_TRUE(WaitFor([&] { return recorder.ClientConnect == 1; }, [&] { api.Pump(); }));
    ASSERT_TRUE(recorder.LastConnection.load()->PostJob(&stray, false));
    ASSERT_TRUE(WaitFor([&] { return log.Text("ERROR") == strayOnListener + strayOnClient; }, nullptr, 5))
        << log.Text("ERROR");
    // The client queue still handles events after the failed job.
    api.Event(peer, kFdWrite);
    EXPECT_TRUE(WaitFor([&] { return recorder.Connect == 1; }, [&] { api.Pump(); }));

    listener->Disconnect();
    EXPECT_TRUE(WaitFor([&] { return recorder.Released == 1; }, [&] { api.Pump(); }));
    listener->Release();
    EXPECT_TRUE(WaitFor([&] { return recorder.Released == 2; }, [&] { api.Pump(); }));
}

// A client whose set-up fails on its queue is closed and freed at once, not left half-made
// until the listener stops.
TEST_F(SocketServerProviderThreaded, AClientWhoseInitFailsIsClosedAndFreedAtOnce)
{
    TFakeSocketApi api;
    TRecorder recorder;
    TLcSocketServerProvider* listener = ThreadedListener(recorder);
    ASSERT_TRUE(WaitFor([&] { return recorder.ListenStart == 1; }));
    {
        std::lock_guard<std::recursive_mutex> guard(api.M);
        // FailOn is changed under the fake's lock because queue threads use the fake at the same
        // time.
        api.FailOn["AsyncSelect"] = 10055;  // the accepted socket's event mask
    }
    Arrive(api, ListenHandle(api));
    // The failed set-up frees the client on its own, with no stop of the listener. No client queue
    // remains and no client connect is reported.
    EXPECT_TRUE(WaitFor([&] { return recorder.Released == 1; }, [&] { api.Pump(); }, 5));
    EXPECT_EQ(listener->ClientThreadCount(), 0);
    EXPECT_EQ(api.RegistryCount(), 1u);
    EXPECT_EQ(recorder.ClientConnect, 0);
    {
        std::lock_guard<std::recursive_mutex> guard(api.M);
        api.FailOn.clear();
    }
    listener->Release();
    EXPECT_TRUE(WaitFor([&] { return recorder.Released == 2; }, [&] { api.Pump(); }));
}

// The listener keeps its one queue from its first listen until its release: a stop and a listen
// again (asked for while the stop has not run yet) run on it, one after the other.
TEST_F(SocketServerProviderThreaded, StopAndListenAgainRunOnTheListenersOneQueue)
{
    TFakeSocketApi api;
    TRecorder recorder;
    TLcSocketServerProvider* listener = Listener(recorder);
    listener->SetMultiThreaded(true);
    listener->Listen(false);
    ASSERT_TRUE(WaitFor([&] { return recorder.ListenStart == 1; }));
    // The queue is captured once and compared in every round: a stop followed by a listen keeps
    // the same queue.
    TLcThread* const queue = listener->ServerThread();
    ASSERT_NE(queue, nullptr);
    for (int round = 1; round <= 30; ++round) {
        SCOPED_TRACE(round);
        listener->Disconnect();
        // The listen again is asked for at once, while the stop may still be waiting on the queue.
        listener->Listen(true);
        ASSERT_TRUE(WaitFor([&] { return recorder.ListenStart == round + 1; }, nullptr, 2));
        EXPECT_EQ(recorder.ListenStop, round);
        ASSERT_TRUE(WaitFor([&] { return api.RegistryCount() == 1; }));
        EXPECT_EQ(listener->ServerThread(), queue);
        // It listens, and it takes clients.
        const int clients = recorder.ClientConnect;
        Arrive(api, ListenHandle(api));
        ASSERT_TRUE(WaitFor([&] { return recorder.ClientConnect == clients + 1; }, [&] { api.Pump(); }, 2));
        ASSERT_EQ(listener->GetState(), kLcStateListening);
    }
    listener->Release();
    // Clients accepted across all rounds, plus the listener, are all freed by the end.
    EXPECT_TRUE(WaitFor([&] { return recorder.Released == recorder.NewProviders + 1; }, [&] { api.Pump(); }));
}

}  // namespace
