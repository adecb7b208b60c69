/*
 * Connects the page host to an lc HTTP server. The constructor chains a data provider through a
 * server link to the server, and routes request events to the TPageServerHost through a
 * THttpPageConnection wrapper. ListenOnFirstFreePort probes each port, listens, and then waits.
 * The ListenStart or ListenError callback publishes the outcome to that wait through
 * FListenOutcome, FListenError and FListenDone, all guarded by FListenLock. InitializePageHttp and
 * FinalizePageHttp bring up and tear down the lc units that the server uses.
 */
#include "lectern/app/uPageHttp.h"

#include "lectern/lc/sockets/lcSockBase.h"
#include "lectern/lc/server/lcSocketSrvProv.h"
#include "lectern/lc/pool/lcThrPool.h"

#include "classlib/PlatformTime.h"
#include "classlib/Threads.h"

#include <string>

namespace {

TLcHttpServer& HttpConnection(TLcConnection* sender)
{
    // Events carry the base connection type. Anything that is not an HTTP server connection raises
    // an Exception instead of being answered.
    auto* server = dynamic_cast<TLcHttpServer*>(sender);
    if (server == nullptr) {
        throw Exception("The page server answers only connections of an HTTP server.");
    }
    return *server;
}

}  // namespace

void InitializePageHttp()
{
    InitializeLcThrPool();
    InitializeLcSockBase();
    InitializeLcSocketSrvProv();
    InitializeLcConn();
    InitializeLcDataSrv();
}

void FinalizePageHttp()
{
    FinalizeLcDataSrv();
    FinalizeLcConn();
    FinalizeLcSockBase();
    FinalizeLcThrPool();
    FinalizeLcSocketSrvProv();
}

bool CanListenOnPort(const std::string& addr, int port, std::string* error)
{
    // A separate server used only to test the address and port: Listen(false) either returns or
    // throws, and the exception's message is handed back.
    TLcHttpServer probe(nullptr);
    probe.ServerAddr = addr;
    probe.ServerPort = std::to_string(port);
    try {
        probe.Listen(false);
        return true;
    } catch (const Exception& e) {
        if (error != nullptr) {
            *error = e.Message();
        }
        return false;
    }
}

bool IsPortTakenError(const std::string& error)
{
    // The socket layer's texts start "Error #<code> in": 10048 address in use, 10013 access
    // denied (a port reserved by the system).
    return error.find("Error #10048 ") != std::string::npos || error.find("Error #10013 ") != std::string::npos;
}

TPageHttpServer::TPageHttpServer(TPageServerHost& host)
    : FPages(host),
      FFileProvider(std::make_unique<TLcDataProvider>(nullptr)),
      FServerLink(std::make_unique<TLcDataServerLink>(nullptr)),
      FServer(std::make_unique<TLcHttpServer>(nullptr))
{
    FServer->SetMultiThreaded(true);
    FServer->ServerAddr = "127.0.0.1";
    FServer->ServerPort = "80";
    FServer->Timeout()->AfterConnecting = kConnectIdleSeconds;
    FServer->RestartOn()->ListenLost = true;
    FServer->MaxRequestSize = kMaxRequestBytes;
    FServer->MaxHeaderSize = kMaxHeaderBytes;
    // The listen callbacks feed ListenOnFirstFreePort's wait, while the request callbacks reach
    // the page host through the file provider.
    FServer->OnListenStart = TLcNotifyEvent(this, &TPageHttpServer::ListenStart);
    FServer->OnListenError = TLcErrorEvent(this, &TPageHttpServer::ListenError);
    FServer->OnInvalidRequest = TLcNotifyEvent(this, &TPageHttpServer::InvalidRequest);

    FServerLink->SetServer(FServer.get());
    FServerLink->SetCheckOrder(kServerLinkCheckOrder);

    FFileProvider->SetLink(FServerLink.get());
    FFileProvider->SetCheckOrder(kFileProviderCheckOrder);
    FFileProvider->OnCheckRequest = TLcNotifyEvent(this, &TPageHttpServer::CheckRequest);
    FFileProvider->OnDataReceived = TLcNotifyEvent(this, &TPageHttpServer::DataReceived);
}

TPageHttpServer::~TPageHttpServer()
{
    // The server goes first: it stops listening and waits for its connections, whose events
    // use the provider, the link and the page server.
    FServer.reset();
    FServerLink.reset();
    FFileProvider.reset();
}

int TPageHttpServer::ListenOnFirstFreePort(int first, int last, TPortProbe probe)
{
    // Returns the port it listens on, or 0 with FStartError saying why. A result of 0 with
    // FStartError still empty means every port in the range was taken.
    FStartError.clear();
    for (int port = first; port <= last; ++port) {
        std::string error;
        // A probe that fails with a taken-port error moves on to the next port, and any other
        // probe failure ends the search.
        if (!probe(FServer->ServerAddr, port, &error)) {
            if (IsPortTakenError(error)) {
                continue;
            }
            FStartError = error.empty() ? "The probe of port " + std::to_string(port) + " failed." : error;
            return 0;
        }
        // The shared outcome is reset before Listen, so only a callback from this attempt can set
        // it.
        FListenLock.Enter();
        FListenOutcome = TListenOutcome::Pending;
        FListenError.clear();
        FListenDone.ResetEvent();
        FListenLock.Leave();
        FServer->ServerPort = std::to_string(port);
        FServer->Listen(false);
        // False only when a quit message arrived; true covers both a known outcome and a passed
        // deadline.
        const bool waited = WaitForListen();
        FListenLock.Enter();
        const TListenOutcome outcome = FListenOutcome;
        error = FListenError;
        FListenLock.Leave();
        if (outcome == TListenOutcome::Started) {
            return port;
        }
        // Stops the listen that did not start before another port is tried or the search gives up.
        FServer->StopListen();
        // Still Pending after a true wait means the deadline passed; after a false wait, a quit
        // message ended it.
        if (outcome == TListenOutcome::Pending) {
            FStartError = waited ? "The listen on port " + std::to_string(port) + " gave no answer within " +
                                       std::to_string(kListenWaitSeconds) + " s."
                                 : std::string("The program was asked to end.");
            return 0;
        }
        // A listen that fails with a taken-port error, e.g. "Error #10048 ..." when the port
        // became taken between probe and listen, moves on to the next port.
        if (!IsPortTakenError(error)) {
            FStartError = error;
            return 0;
        }
    }
    return 0;
}

bool TPageHttpServer::WaitForListen()
{
    // The main thread's messages and synchronised calls go on meanwhile; the wait ends as soon
    // as the outcome is known (start-up waits for it).
    const uint64_t deadline = plat::MonotonicMs() + uint64_t{kListenWaitSeconds} * 1000u;
    // The deadline comes from the monotonic clock, so a change to the system clock neither
    // stretches nor cuts the wait.
    while (FListenDone.WaitFor(0) != TWaitResult::wrSignaled && plat::MonotonicMs() < deadline) {
        bool busy = false;
        plat::PumpResult pumped;
        // Drains every queued message first; a Quit ends the wait at once with false.
        while ((pumped = plat::PumpOneMessage()) == plat::PumpResult::Dispatched) {
            busy = true;
        }
        if (pumped == plat::PumpResult::Quit) {
            return false;
        }
        busy = CheckSynchronize() || busy;
        if (!busy) {
            // Sleeps on the event only when no message or synchronised call was handled, and a
            // callback's SetEvent still wakes it early.
            FListenDone.WaitFor(kListenPollMs);
        }
    }
    return true;
}

void TPageHttpServer::CheckRequest(TLcConnection* sender)
{
    // The wrapper lives only for this call and refers to the server's connection.
    THttpPageConnection connection(HttpConnection(sender));
    FPages.FileProviderCheckRequest(connection);
}

void TPageHttpServer::DataReceived(TLcConnection* sender)
{
    THttpPageConnection connection(HttpConnection(sender));
    FPages.FileProviderDataReceived(connection);
}

void TPageHttpServer::InvalidRequest(TLcConnection* sender)
{
    THttpPageConnection connection(HttpConnection(sender));
    FPages.ServerInvalidRequest(connection);
}

void TPageHttpServer::ListenStart(TLcConnection*)
{
    FPages.ServerListenStart();
    FListenLock.Enter();
    // The outcome is written under the lock and the event set within it, so the waiting loop reads
    // a final outcome once it sees the event.
    FListenOutcome = TListenOutcome::Started;
    FListenDone.SetEvent();
    FListenLock.Leave();
}

void TPageHttpServer::ListenError(TLcConnection*, const Exception& e)
{
    // The host hears of the error before the outcome is published to the waiting loop.
    FPages.ServerListenError(e);
    FListenLock.Enter();
    FListenOutcome = TListenOutcome::Failed;
    FListenError = e.Message();
    FListenDone.SetEvent();
    FListenLock.Leave();
}
