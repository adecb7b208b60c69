/*
 * Makes one shared TLcSockMessage for each code from 0 to 20 at unit start, fires the socket
 * events and routes socket messages. A message is either a job of the socket's queue or a direct
 * DoMessage call. A message without an error code is queued as its shared object; one with an
 * error, or with a code above 20, becomes a TLcSocketMesDataJob that runs once.
 */
#include "lectern/lc/sockets/lcSockBase.h"

#include <memory>

namespace {

class TLcSockBaseUnit : public TObject {
public:
    TLcSockBaseUnit()
    {
        for (int code = 0; code < kLcSharedSockMessages; ++code)
            FMessages[code] = std::make_unique<TLcSockMessage>(code);
    }
    TLcSockMessage* Message(int code) const { return FMessages[code].get(); }

    CL_CLASS_NAME(TLcSockBaseUnit)

private:
    std::unique_ptr<TLcSockMessage> FMessages[kLcSharedSockMessages];
};

std::unique_ptr<TLcSockBaseUnit> gUnit;

// Used by all nine triggers. Each caller names Args itself, so reference parameters such as
// Exception& and bool& stay references and a handler's change to MayClose reaches the caller.
template <class... Args>
bool Fire(bool silenced, const TEvent<Args...>& event, Args... args)
{
    if (silenced)
        return true;
    if (!event.Assigned())
        return false;
    event(args...);
    return true;
}

}  // namespace

TLcSockMessage* LcSockMessage(int code)
{
    if (!gUnit || code < 0 || code >= kLcSharedSockMessages)
        return nullptr;
    return gUnit->Message(code);
}

void InitializeLcSockBase()
{
    if (!gUnit)
        gUnit = std::make_unique<TLcSockBaseUnit>();
}

void FinalizeLcSockBase()
{
    // The pool is closed first, so no queue still holds a shared message when the messages are
    // freed.
    CloseThreadPool();
    gUnit.reset();
}

bool TLcSocketMessageJob::Run(TLcThread* Thread)
{
    if (FSocket)
        FSocket->DoMessage(FCode, 0);
    return false;
}

bool TLcSocketMesDataJob::Run(TLcThread* Thread)
{
    // The pointer is taken and cleared before the call, so this job hands its code to the socket
    // at most once, even when DoMessage releases the socket.
    TLcSocketBase* socket = FSocket;
    FSocket = nullptr;
    if (socket)
        socket->DoMessage(FCode, FError);
    return true;
}

void TLcSocketMesDataJob::Kill()
{
    FSocket = nullptr;
    // The job owns itself, so nothing may touch it after Kill.
    delete this;
}

bool TLcSocketBase::TriggerChangeState(int NewState)
{
    return Fire<TLcSocketBase*, int>(FSilenced, OnChangeState, this, NewState);
}
bool TLcSocketBase::TriggerSessionAvailable()
{
    return Fire<TLcSocketBase*>(FSilenced, OnSessionAvailable, this);
}
bool TLcSocketBase::TriggerDataReceived()
{
    return Fire<TLcSocketBase*>(FSilenced, OnDataReceived, this);
}
bool TLcSocketBase::TriggerDataSent() { return Fire<TLcSocketBase*>(FSilenced, OnDataSent, this); }
bool TLcSocketBase::TriggerDnsLookupDone()
{
    return Fire<TLcSocketBase*>(FSilenced, OnDnsLookupDone, this);
}
bool TLcSocketBase::TriggerReserved() { return Fire<TLcSocketBase*>(FSilenced, OnReserved, this); }
bool TLcSocketBase::TriggerDataOut(int Count)
{
    return Fire<TLcSocketBase*, int>(FSilenced, OnDataOut, this, Count);
}
bool TLcSocketBase::TriggerDataIn(int Count)
{
    return Fire<TLcSocketBase*, int>(FSilenced, OnDataIn, this, Count);
}
bool TLcSocketBase::TriggerBgException(Exception& E, bool& MayClose)
{
    return Fire<TLcSocketBase*, Exception&, bool&>(FSilenced, OnBgException, this, E, MayClose);
}

void TLcSocketBase::PostSocketMessage(int Code, int Error)
{
    if (FSilenced)
        return;
    if (FThread) {
        TLcSockMessage* shared = LcSockMessage(Code);
        // Example: code 2 with error 0 posts the shared message of code 2; code 1 with error 7
        // posts a new job. A new job that the queue refuses is freed here.
        if (Error != 0 || !shared) {
            auto* job = new TLcSocketMesDataJob(this, Code, Error);
            if (!TLcThread::PostJob(FThread, job))
                delete job;
        } else {
            TLcThread::PostJob(FThread, shared);
        }
        return;
    }
    DoMessage(Code, Error);
}

bool TLcSocketBase::PostToSocketThread(int Code, int Error)
{
    // While silenced, the answer is true even without a queue, because PostSocketMessage then
    // drops the message.
    if (!FThread && !FSilenced)
        return false;
    PostSocketMessage(Code, Error);
    return true;
}
