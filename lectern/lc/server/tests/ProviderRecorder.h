// Counts the triggers of a socket server provider and of every connection it makes; for the
// provider tests (fake and loopback).
#pragma once

#include "ServerUnits.h"
#include "lectern/lc/base/tests/WaitUntil.h"

#include "lectern/lc/conn/lcConn.h"
#include "lectern/lc/server/lcSocketSrvProv.h"
#include "lectern/lc/sockets/lcWinSocket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

namespace {

// Returns a new heap socket on each call. Listener hands this function to SetSocketClass, so the
// provider builds its own sockets instead of receiving one.
TLcSocketBase* MakeWinSocket() { return new TLcWinSocket(); }

// Counts the triggers of a listener and of every connection it makes. The connections of a
// multi-threaded listener fire on several pool workers at once: what they write is guarded, and
// each connection reads only itself (another one may be gone by then).
class TRecorder : public TObject {
public:
    // Each counter is raised by exactly one handler below. NewProviders counts only providers
    // actually made: a call refused through FailNewProvider throws before the increment.
    std::atomic<int> ListenStart{0}, ListenStop{0}, ClientConnect{0}, Connect{0}, Disconnect{0},
        ClientDisconnect{0}, Released{0}, NewProviders{0};
    // When set, OnNewProvider throws before it counts or creates anything, so the made
    // out-parameter is left untouched.
    std::atomic<bool> FailNewProvider{false};
    // When set, OnClientConnecting throws EClientLimitReached, so a connecting client is refused
    // there; that step is never counted.
    std::atomic<bool> Refuse{false};
    std::vector<std::string> Errors;
    std::vector<std::string> ListenErrors;
    // Text from every connection's reader, appended under FLock; how pieces from different
    // connections interleave depends on which worker runs first.
    std::string Received;
    // Overwritten by each new connection, so with several clients it names only the most recent
    // one.
    std::atomic<TLcSocketServerProvider*> LastConnection{nullptr};

    // Used for the listener and for every connection made in OnNewProvider, so each counter sums
    // the triggers of both kinds. OnDataReceived is not assigned here; only connections get a data
    // handler.
    void Bind(TLcSocketServerProvider* p)
    {
        p->OnListenStart = TLcProviderNotify(this, &TRecorder::OnListenStart);
        p->OnListenStop = TLcProviderNotify(this, &TRecorder::OnListenStop);
        p->OnClientConnect = TLcProviderNotify(this, &TRecorder::OnClientConnect);
        p->OnClientConnecting = TLcProviderNotify(this, &TRecorder::OnClientConnecting);
        p->OnConnect = TLcProviderNotify(this, &TRecorder::OnConnect);
        p->OnDisconnect = TLcProviderNotify(this, &TRecorder::OnDisconnect);
        p->OnClientDisconnect = TLcProviderNotify(this, &TRecorder::OnClientDisconnect);
        p->OnReadyToRelease = TLcProviderNotify(this, &TRecorder::OnReleased);
        p->OnNewProvider = TLcProviderNew(this, &TRecorder::OnNewProvider);
        p->OnError = TLcProviderErrorText(this, &TRecorder::OnError);
        p->OnListenError = TLcProviderException(this, &TRecorder::OnListenError);
    }

private:
    // The data handler of one connection.
    class TReader : public TObject {
    public:
        // Holds a reference to the recorder, so the recorder must outlive every connection that
        // can still fire OnData.
        TReader(TRecorder& recorder, TLcSocketServerProvider* connection)
            : FRecorder(recorder), FConnection(connection)
        {
        }
        // Reads its own connection outside the lock, then appends under FLock, keeping the lock
        // short while several workers deliver at once.
        void OnData()
        {
            std::string text = FConnection->Read();
            std::lock_guard<std::mutex> guard(FRecorder.FLock);
            FRecorder.Received += text;
        }

        CL_CLASS_NAME(TReader)

    private:
        TRecorder& FRecorder;
        TLcSocketServerProvider* FConnection;
    };

    std::mutex FLock;
    // Owns the readers until the recorder itself is destroyed, not until their connection goes. A
    // late OnData therefore never reaches a freed reader.
    std::vector<std::unique_ptr<TReader>> FReaders;

    void OnListenStart() { ++ListenStart; }
    void OnListenStop() { ++ListenStop; }
    void OnClientConnect() { ++ClientConnect; }
    void OnClientConnecting()
    {
        if (Refuse)
            throw EClientLimitReached("Server connection limit reached.");
    }
    void OnConnect() { ++Connect; }
    void OnDisconnect() { ++Disconnect; }
    void OnClientDisconnect() { ++ClientDisconnect; }
    void OnReleased() { ++Released; }
    void OnError(const std::string& text)
    {
        std::lock_guard<std::mutex> guard(FLock);
        Errors.push_back(text);
    }
    void OnListenError(const Exception& e)
    {
        std::lock_guard<std::mutex> guard(FLock);
        ListenErrors.push_back(e.Message());
    }
    // Counts, creates a connection provider, binds the same handlers as the listener, then gives
    // it its own reader. The reader is pushed under FLock because several workers may accept at
    // once.
    void OnNewProvider(TLcConnectionProvider*& made)
    {
        if (FailNewProvider)
            throw Exception("no provider today");
        ++NewProviders;
        auto* p = new TLcSocketServerProvider();
        Bind(p);
        TReader* reader;
        {
            std::lock_guard<std::mutex> guard(FLock);
            FReaders.push_back(std::make_unique<TReader>(*this, p));
            reader = FReaders.back().get();
        }
        // Set after Bind, since Bind leaves OnDataReceived alone; this is the connection's only
        // data handler.
        p->OnDataReceived = TLcProviderNotify(reader, &TReader::OnData);
        LastConnection = p;
        made = p;
    }
};

// The caller owns the returned provider, which is bound to recorder and set to the loopback
// address on the given port.
TLcSocketServerProvider* Listener(TRecorder& recorder, const std::string& port = "8000")
{
    auto* p = new TLcSocketServerProvider();
    p->SetSocketClass(MakeWinSocket);
    p->SetPort(port);
    p->SetAddr("127.0.0.1");
    recorder.Bind(p);
    return p;
}

}  // namespace
