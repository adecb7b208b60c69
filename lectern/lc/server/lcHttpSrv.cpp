/*
 * Carries the HTTP server's settings to its provider and lets handlers answer a request.
 * CreateProvider builds a TLcSocketHttpServerProvider whose socket class follows FBlocking.
 * SetParams and SetTriggers hand it the limits, plug-in, request, response and the invalid-request
 * trigger. Write sends the head with the first text when a content length is announced; otherwise
 * it buffers until Flush, which sets the length from the buffer. Each data trigger runs Flush
 * after the base class's handlers, and CallDataSent disconnects once the response is fully sent
 * and the request asked to close.
 */
#include "lectern/lc/server/lcHttpSrv.h"

#include "lectern/lc/base/lcLog.h"
#include "lectern/lc/server/lcSocketHttpSrvProv.h"
#include "lectern/lc/sockets/lcSynSocket.h"
#include "lectern/lc/sockets/lcWinSocket.h"

namespace {

TLcSocketBase* MakeWinSocket() { return new TLcWinSocket(); }
TLcSocketBase* MakeSynSocket() { return new TLcSynSocket(); }

// An empty value counts as no announced length, so such a response is buffered by Write.
bool HasContentLength(const TLcServerResponse& response) { return !response.GetValueUpper("CONTENT-LENGTH").empty(); }

}  // namespace

TLcHttpServer::TLcHttpServer(TComponent* owner) : TLcDataServer(owner), FWriteBuffer(std::make_unique<TLcHugeString>())
{
}

TLcHttpServer::~TLcHttpServer()
{
    Shutdown();
    RunAtDestroy("TLcHttpServer.Destroy", [this] { FWriteBuffer.reset(); });
}

// ---- settings -----------------------------------------------------------------------------

void TLcHttpServer::DropProviderUnlessListening(const char* refusal)
{
    // With no provider yet, the new setting simply takes effect in the next CreateProvider.
    if (Provider() == nullptr) {
        return;
    }
    if (IsListening()) {
        throw ELcConnection(refusal);
    }
    ReleaseProvider();  // the next Listen makes one with the new setting
}

void TLcHttpServer::SetBlocking(bool value)
{
    // An unchanged value returns before the listening check, so it never raises.
    if (value == FBlocking) {
        return;
    }
    DropProviderUnlessListening("Can not change Blocking when Server is listening.");
    FBlocking = value;
}

void TLcHttpServer::SetCryptPlugin(TLcCryptPlugin* value)
{
    if (value == FCryptPlugin) {
        return;
    }
    DropProviderUnlessListening("Can not change CryptPlugin when Server is listening.");
    // Moves the free notification from the old plug-in to the new one, so Notification hears when
    // the current plug-in is destroyed.
    if (FCryptPlugin != nullptr) {
        FCryptPlugin->RemoveFreeNotification(this);
    }
    FCryptPlugin = value;
    if (FCryptPlugin != nullptr) {
        FCryptPlugin->FreeNotification(this);
    }
}

void TLcHttpServer::Notification(TComponent* component, TOperation operation)
{
    TLcDataServer::Notification(component, operation);
    // Clears the pointer so the next SetParams does not hand the provider a destroyed plug-in.
    if (operation == TOperation::opRemove && component == FCryptPlugin) {
        FCryptPlugin = nullptr;
    }
}

void TLcHttpServer::SetTimeoutsOfAPI(const TLcTimeoutsOfAPI* value) { TimeoutsOfAPI()->Assign(value); }

void TLcHttpServer::CopyFrom(TLcServer* source)
{
    TLcDataServer::CopyFrom(source);
    // A source of another server class gets only the base class's values copied.
    auto* from = dynamic_cast<TLcHttpServer*>(source);
    if (from == nullptr) {
        return;
    }
    MaxRequestSize = from->MaxRequestSize;
    MaxHeaderSize = from->MaxHeaderSize;
    OnInvalidRequest = from->OnInvalidRequest;
    FCryptPlugin = from->FCryptPlugin;
}

// ---- the provider -------------------------------------------------------------------------

TLcConnectionProvider* TLcHttpServer::CreateProvider()
{
    if (Provider() == nullptr) {
        auto* provider = new TLcSocketHttpServerProvider();
        // The socket class is fixed for this provider; SetBlocking releases the provider so the
        // next one picks the new class.
        provider->SetSocketClass(FBlocking ? MakeSynSocket : MakeWinSocket);
        AdoptProvider(provider);
        // Hooks OnInvalidRequest on the provider just adopted; the base triggers are set by the
        // base call inside.
        SetTriggers();
    }
    return Provider();
}

TLcSocketHttpServerProvider* TLcHttpServer::HttpProvider(const char* operation) const
{
    auto* provider = dynamic_cast<TLcSocketHttpServerProvider*>(Provider());
    if (provider == nullptr) {
        throw Exception(std::string("TLcHttpServer.") + operation + ": Connection Provider not recognized.");
    }
    return provider;
}

// No provider and a provider in the closed state are treated alike: the writers then return
// without sending.
bool TLcHttpServer::ProviderClosed() const { return Provider() == nullptr || Provider()->GetState() == kLcStateClosed; }

void TLcHttpServer::SetParams()
{
    TLcDataServer::SetParams();
    if (Provider() == nullptr) {
        return;
    }
    TLcSocketHttpServerProvider* provider = HttpProvider("SetParams");
    provider->SetCryptPlugin(FCryptPlugin);
    provider->SetRequest(Request());
    provider->SetResponse(Response());
    provider->SetMaxRequestSize(MaxRequestSize);
    provider->SetMaxHeaderSize(MaxHeaderSize);
    provider->SetFixup(FixupRequest());
    provider->SetTimeoutsOfAPI(TimeoutsOfAPI());
}

void TLcHttpServer::SetTriggers()
{
    TLcDataServer::SetTriggers();
    if (Provider() == nullptr) {
        return;
    }
    HttpProvider("SetTriggers")->OnInvalidRequest = TLcProviderNotify(this, &TLcHttpServer::ProcessInvalidRequest);
}

void TLcHttpServer::ClearTriggers()
{
    TLcDataServer::ClearTriggers();
    if (Provider() == nullptr) {
        return;
    }
    HttpProvider("ClearTriggers")->OnInvalidRequest = {};
}

void TLcHttpServer::SetRequest(TLcServerRequest* value)
{
    TLcDataServer::SetRequest(value);
    if (Provider() != nullptr) {
        HttpProvider("SetRequest")->SetRequest(Request());
    }
}

void TLcHttpServer::SetResponse(TLcServerResponse* value)
{
    TLcDataServer::SetResponse(value);
    if (Provider() != nullptr) {
        HttpProvider("SetResponse")->SetResponse(Response());
    }
}

// ---- writing ------------------------------------------------------------------------------

bool TLcHttpServer::BeginHeader()
{
    if (ProviderClosed()) {
        return false;
    }
    // Checked only after ProviderClosed, so a closed connection returns false rather than raising.
    if (Response()->HeaderSent()) {
        throw Exception("Error! Sending multiple headers for one request.");
    }
    Timeout()->DataSend();
    return true;
}

void TLcHttpServer::WriteHeader(bool SendNow)
{
    if (BeginHeader()) {
        HttpProvider("WriteHeader")->WriteHeader(SendNow);
    }
}

void TLcHttpServer::WriteHeader(const std::string& HeaderText, bool SendNow)
{
    if (BeginHeader()) {
        HttpProvider("WriteHeader")->WriteHeader(HeaderText, SendNow);
    }
}

void TLcHttpServer::CheckRoomFor(const std::string& text) const
{
    const TLcServerResponse& response = *Response();
    // Example: ContentLength 100 with 90 bytes out leaves room for 10; an 11-byte text raises, a
    // 10-byte one passes. Without an announced length nothing is checked.
    if (HasContentLength(response) &&
        static_cast<int64_t>(text.size()) > response.ContentLength() - response.ContentOut()) {
        throw Exception("Error! Sending more data out than specified in header.");
    }
}

void TLcHttpServer::Write(std::string Text)
{
    if (ProviderClosed()) {
        return;
    }
    TLcServerResponse& response = *Response();
    if (response.AllContentOut()) {
        throw Exception("Error! Answer allready sent for this request.");
    }
    if (!response.HeaderSent()) {
        // Once buffering has begun it goes on even if a length is set later, so new text cannot
        // overtake what is already buffered.
        if (!HasContentLength(response) || FBuffering) {
            FBuffering = true;
            FWriteBuffer->Append(Text);
            return;
        }
        // An empty Text sends the head at once, since no body bytes would carry it.
        WriteHeader(Text.empty());  // an announced length: the head goes out with this text
    }
    CheckRoomFor(Text);
    HttpProvider("Write")->WriteBody(std::move(Text), true);
}

void TLcHttpServer::Flush()
{
    if (!FBuffering) {
        return;
    }
    // Cleared before the closed check, so a closed connection leaves the text buffered but ends
    // buffering.
    FBuffering = false;
    if (ProviderClosed()) {
        return;  // the text stays in the buffer; the connection is going
    }
    Timeout()->DataSend();
    TLcServerResponse& response = *Response();
    if (response.AllContentOut()) {
        throw Exception("Error! Answer allready sent for this request.");
    }
    if (!response.HeaderSent()) {
        if (!HasContentLength(response)) {
            // Example: Writes of 10, 20 and 5 bytes set CONTENT-LENGTH to 35; the head then waits
            // for the body that follows.
            response.SetContentLength(FWriteBuffer->TotalSize());
        }
        HttpProvider("Flush")->WriteHeader(false);
    }
    if (FWriteBuffer->TotalSize() > 0) {
        std::string text = FWriteBuffer->GetText();
        // The buffer is emptied before sending so a later Flush cannot send the same text twice.
        FWriteBuffer->Clear();
        HttpProvider("Flush")->WriteBody(std::move(text), true);
    }
}

// ---- triggers -----------------------------------------------------------------------------

void TLcHttpServer::CallDataReceived()
{
    // The base class runs the handler first; Flush then sends what it buffered, with any fields it
    // set afterwards.
    TLcDataServer::CallDataReceived();
    Flush();
}

void TLcHttpServer::CallDataOut()
{
    TLcDataServer::CallDataOut();
    Flush();
}

bool TLcHttpServer::ResponseDoneAndClosing() const
{
    // Without any bytes written this call, a closing request does not yet disconnect.
    return TotalWritten() > 0 && Response()->AllDataSent() && Request()->Close();
}

void TLcHttpServer::CallDataSent()
{
    // Captured before the event, so both phases use the value seen at entry.
    const bool wrote = TotalWritten() > 0;
    if (wrote) {
        Timeout()->DataSent();
    }
    InEvent([this, wrote] {
        if (wrote) {
            TriggerDataSent();
            Flush();
            if (ResponseDoneAndClosing()) {
                Disconnect();
            }
        }
        // The ready-to-send phase is skipped once the connection is closing, including a
        // Disconnect just made by the data-sent phase.
        if (!IsClosing()) {
            TriggerReadyToSend();
            Flush();
            if (ResponseDoneAndClosing()) {
                Disconnect();
            }
        }
    });
}

void TLcHttpServer::ProcessInvalidRequest()
{
    InEvent([this] {
        TriggerInvalidRequest();
        Flush();
        // The connection closes whatever the handler did; its written text goes out first through
        // Flush.
        Disconnect();
    });
}

void TLcHttpServer::TriggerInvalidRequest()
{
    if (OnInvalidRequest) {
        OnInvalidRequest(this);
    }
}
