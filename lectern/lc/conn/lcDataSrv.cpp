/*
 * Routes each request of a server connection to linked components and keeps the unit-wide store of
 * sessions. Components sit in lists sorted by CheckOrder. When new data arrive, the server asks
 * them in that order, descending into links, until one accepts and becomes the active provider.
 * Later data, send and disconnect events go to that provider and climb its chain of links. A
 * session is locked to a connection while in use; when released it is filed by expiry, and each
 * later release purges the expired ones and announces them to their server. The store lives in one
 * global created and freed by the reference-counted init and finalize calls.
 */
#include "lectern/lc/conn/lcDataSrv.h"

#include "lectern/lc/base/lcLog.h"
#include "lectern/lc/base/lcSyncObjs.h"
#include "lectern/lc/mem/memStrObjList.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kSessionListBlockSize = 128;
// Converts KeepAlive seconds into TDateTime days: the default 60 adds 60 / 86400 ≈ 0.000694 of a
// day.
constexpr double kSecondsPerDay = 86400.0;

// An unbound event is skipped; type_identity_t keeps the arguments out of template deduction, so
// Args come only from the event's own type.
template <class... Args>
void FireEvent(const TEvent<Args...>& event, std::type_identity_t<Args>... args)
{
    if (event) {
        event(args...);
    }
}

using TLinkTrigger = void (TLcAbsDataServerLink::*)(TLcDataServer*);

// Calls trigger on every component of list, in list order.
void TriggerEach(const TLcServerComponentList* list, TLinkTrigger trigger, TLcDataServer* Sender)
{
    // A connection that has no list yet (nothing was ever attached) runs nothing.
    if (list == nullptr) {
        return;
    }
    for (int i = 0; i < list->Count(); ++i) {
        (list->Get(i)->*trigger)(Sender);
    }
}

// Fires a link's own event, then the same trigger of the link it hangs on.
void Climb(const TLcNotifyEvent& event, TLcDataServerLink* up, TLinkTrigger trigger, TLcDataServer* Sender)
{
    // The link's own handler runs before the one above it, so notice goes from the innermost link
    // outward.
    FireEvent(event, Sender);
    if (up != nullptr) {
        (up->*trigger)(Sender);
    }
}

TLcDataSrvClock gClock = nullptr;

// A clock set by SetDataSrvClock replaces Now, which lets expiry be tested at chosen times.
TDateTime ClockNow() { return gClock != nullptr ? gClock() : Now(); }

}  // namespace

// ---- the session store ---------------------------------------------------------------------

// The unit's sessions: released ones by expiry and by identifier, locked ones by identifier.
class TLcDataSrvSessions {
public:
    TLcDataSrvSessions()
        : FByExpiry(kSessionListBlockSize), FUnlocked(kSessionListBlockSize), FLocked(kSessionListBlockSize)
    {
    }

    // A session that is already locked only changes owner. An unlocked one has a non-empty expiry
    // key and is first taken out of the expiry and unlocked lists.
    void Lock(TLcServerSession* session, TLcDataServer* server)
    {
        TLockGuard guard(FLock);
        if (!session->FLocked) {
            if (!session->FExpiryKey.empty()) {
                TakeUnlocked(session);
            }
            FLocked.Insert(session->FID, session);
            ++FLockedCount;
            session->FLocked = true;
        }
        // Set even when the session was already locked, so the last connection to lock it is the
        // one told when it closes.
        session->FServer = server;
    }

    void Release(TLcServerSession* session)
    {
        // Expiry is reckoned from the moment of release, e.g. KeepAlive 60 gives now plus one
        // minute; a non-zero FinalExpires earlier than that wins.
        const TDateTime now = ClockNow();
        session->FLastUse = now;
        session->FExpires = now + session->KeepAlive / kSecondsPerDay;
        if (session->FinalExpires != 0 && session->FinalExpires < session->FExpires) {
            session->FExpires = session->FinalExpires;
        }
        std::vector<TLcServerSession*> closing;
        {
            TLockGuard guard(FLock);
            // The keys begin with the expiry time in fixed-width digits, so the minimum key is the
            // session that expires first. Expired sessions are purged one by one until the list
            // yields none or the earliest still lies ahead.
            for (;;) {
                std::string key;
                TObject* value = nullptr;
                FByExpiry.FindMin(key, value);
                auto* oldest = static_cast<TLcServerSession*>(value);
                if (oldest == nullptr || oldest->FExpires > now) {
                    break;
                }
                TakeUnlocked(oldest);
                closing.push_back(oldest);
            }
            // Only a locked session sits in the locked list; a session released twice skips this
            // step.
            if (session->FLocked) {
                FLocked.Remove(session->FID);
                --FLockedCount;
                session->FLocked = false;
            }
            // A session already due, e.g. KeepAlive 0, which makes FExpires equal now, is closed
            // at once rather than filed.
            if (session->FExpires <= now) {
                closing.push_back(session);
            } else {
                // The identifier ends the key so that two sessions expiring in the same
                // millisecond still get distinct keys.
                session->FExpiryKey = DataSrvExpiryKey(session->FExpires, session->FID);
                FByExpiry.Insert(session->FExpiryKey, session);
                FUnlocked.Insert(session->FID, session);
                ++FUnlockedCount;
            }
        }
        // Announced outside the store's lock: a handler may release another session.
        for (TLcServerSession* s : closing) {
            Close(s);
        }
    }

    // Sessions of a server that goes are closed later without being announced to it.
    void Forget(TLcDataServer* server)
    {
        // Clearing the back-pointer keeps Close from announcing a session to a server that no
        // longer exists.
        TLockGuard guard(FLock);
        for (TLcServerSession* s : FKnown) {
            if (s->FServer == server) {
                s->FServer = nullptr;
            }
        }
    }

    void Counts(int& unlocked, int& locked)
    {
        TLockGuard guard(FLock);
        unlocked = FUnlockedCount;
        locked = FLockedCount;
    }

    // Frees every session left.
    void Done()
    {
        // Sessions are deleted here without being announced to any server.
        TLockGuard guard(FLock);
        for (TLcServerSession* s : FKnown) {
            delete s;
        }
        FKnown.clear();
        FByExpiry.Clear();
        FUnlocked.Clear();
        FLocked.Clear();
        FUnlockedCount = 0;
        FLockedCount = 0;
    }

    // Adds each session once; the linear search makes repeated SetSession calls on the same
    // session harmless.
    void Note(TLcServerSession* session)
    {
        TLockGuard guard(FLock);
        if (std::find(FKnown.begin(), FKnown.end(), session) == FKnown.end()) {
            FKnown.push_back(session);
        }
    }

private:
    // Callers hold FLock. Clearing the key marks the session as outside the unlocked lists, which
    // Lock tests before taking it out again.
    void TakeUnlocked(TLcServerSession* session)
    {
        FByExpiry.Remove(session->FExpiryKey);
        FUnlocked.Remove(session->FID);
        --FUnlockedCount;
        session->FExpiryKey.clear();
    }

    // The owner is read under the lock, because Forget may clear it from another thread. The
    // session is then dropped from FKnown and deleted whether or not a server is left to tell.
    void Close(TLcServerSession* session)
    {
        TLcDataServer* server = nullptr;
        {
            TLockGuard guard(FLock);
            server = session->FServer;
            FKnown.erase(std::remove(FKnown.begin(), FKnown.end(), session), FKnown.end());
        }
        if (server != nullptr) {
            // The announcement runs under RunAtBoundary with the error level and this name.
            RunAtBoundary(kLogError, "TLcDataServer.TriggerSessionClose",
                          [server, session] { server->TriggerSessionClose(session); });
        }
        delete session;
    }


    TLcCritSec FLock;
    tStrObjList FByExpiry;
    tStrObjList FUnlocked;
    tStrObjList FLocked;
    int FUnlockedCount = 0;
    int FLockedCount = 0;
    std::vector<TLcServerSession*> FKnown;  // every session in the store
};

namespace {

// Created by the first InitializeLcDataSrv and freed by the last FinalizeLcDataSrv.
std::unique_ptr<TLcDataSrvSessions> gSessions;
int gInitCount = 0;

// Session operations before initialisation, or after the last finalize, raise instead of using a
// null store.
TLcDataSrvSessions& Sessions()
{
    if (!gSessions) {
        throw Exception("lcDataSrv is not initialised");
    }
    return *gSessions;
}

}  // namespace

void InitializeLcDataSrv()
{
    // Only the first of nested calls creates the store; later calls just count.
    if (gInitCount++ == 0) {
        gSessions = std::make_unique<TLcDataSrvSessions>();
    }
}

void FinalizeLcDataSrv()
{
    // A finalize with no matching initialize does nothing, and only the call that brings the count
    // to zero frees the store.
    if (gInitCount == 0 || --gInitCount > 0) {
        return;
    }
    gSessions->Done();
    gSessions.reset();
}

void SetDataSrvClock(TLcDataSrvClock clock) { gClock = clock; }

void DataSrvSessionCounts(int& unlocked, int& locked)
{
    // Reports zero for both when the store does not exist.
    unlocked = 0;
    locked = 0;
    if (gSessions) {
        gSessions->Counts(unlocked, locked);
    }
}

std::string DataSrvExpiryKey(TDateTime expires, const std::string& id)
{
    // Each part is zero-padded to a fixed width (4+2+2+2+2+2+3 = 17 digits), so plain string order
    // of keys matches time order.
    uint16_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
    DecodeDate(expires, year, month, day);
    DecodeTime(expires, hour, minute, second, ms);
    char digits[64];
    std::snprintf(digits, sizeof digits, "%04u%02u%02u%02u%02u%02u%03u", unsigned{year}, unsigned{month},
                  unsigned{day}, unsigned{hour}, unsigned{minute}, unsigned{second}, unsigned{ms});
    return std::string(digits) + id;
}

// ---- the component list ----------------------------------------------------------------------

void TLcServerComponentList::Add(TLcAbsDataServerLink* Item)
{
    // Removing first lets SetCheckOrder call Add again to move an entry instead of duplicating it.
    Remove(Item);
    // Among equal orders the newest entry goes first: with orders 1,3,3,5, a new 3 lands at index
    // 1, ahead of both existing 3s.
    const auto at = std::find_if(FItems.begin(), FItems.end(), [Item](const TLcAbsDataServerLink* entry) {
        return entry->CheckOrder() >= Item->CheckOrder();
    });
    FItems.insert(at, Item);
}

void TLcServerComponentList::Remove(TLcAbsDataServerLink* Item)
{
    FItems.erase(std::remove(FItems.begin(), FItems.end(), Item), FItems.end());
}

TLcAbsDataServerLink* TLcServerComponentList::Get(int Index) const
{
    // A null for an out-of-range index is what ends the Get(0) loops that empty a list.
    if (Index < 0 || Index >= Count()) {
        return nullptr;
    }
    return FItems[static_cast<size_t>(Index)];
}

// ---- the linkable component ------------------------------------------------------------------

TLcAbsDataServerLink::TLcAbsDataServerLink(TComponent* owner) : TLcServerComponent(owner) {}

TLcAbsDataServerLink::~TLcAbsDataServerLink() { Detach(); }

// Leaves the list it sits in and drops the matching free notification; at most one of the two is
// set after SetServer or SetLink.
void TLcAbsDataServerLink::Detach()
{
    if (FServer != nullptr) {
        FServer->OwnLinks()->Remove(this);
        RemoveFreeNotification(FServer);
        FServer = nullptr;
    }
    if (FLink != nullptr) {
        FLink->FLinks->Remove(this);
        RemoveFreeNotification(FLink);
        FLink = nullptr;
    }
}

// Used when the server or link is emptying its own list, so the component must not call back into
// it.
void TLcAbsDataServerLink::Forget()
{
    if (FServer != nullptr) {
        RemoveFreeNotification(FServer);
    }
    if (FLink != nullptr) {
        RemoveFreeNotification(FLink);
    }
    FServer = nullptr;
    FLink = nullptr;
}

void TLcAbsDataServerLink::SetServer(TLcDataServer* value)
{
    // Nothing to do only when already attached straight to value; being attached to a link still
    // means moving.
    if (value == FServer && FLink == nullptr) {
        return;
    }
    Detach();
    if (value == nullptr) {
        return;
    }
    FServer = value;
    FreeNotification(value);
    value->OwnLinks()->Add(this);
}

void TLcAbsDataServerLink::SetLink(TLcDataServerLink* value)
{
    if (value == FLink && FServer == nullptr) {
        return;
    }
    Detach();
    if (value == nullptr) {
        return;
    }
    // Attaching a link to itself would make a loop, and the raise comes after Detach has run.
    if (value == this) {
        throw Exception("Circular DataServerLink reference!");
    }
    // IsLinked searches this link's own subtree. If A.SetLink(B) is called while B hangs under A,
    // B is found and the link would close a loop.
    if (auto* self = dynamic_cast<TLcDataServerLink*>(this); self != nullptr && self->IsLinked(value)) {
        throw Exception("Circular DataServerLink reference!");
    }
    FLink = value;
    FreeNotification(value);
    value->FLinks->Add(this);
}

// An attached component is re-added, so its position follows the new order; a detached one only
// stores the value.
void TLcAbsDataServerLink::SetCheckOrder(int32_t value)
{
    FCheckOrder = value;
    if (FServer != nullptr) {
        FServer->OwnLinks()->Add(this);
    } else if (FLink != nullptr) {
        FLink->FLinks->Add(this);
    }
}

void TLcAbsDataServerLink::AddAutomatedLinkedObject(TObject*)
{
    throw Exception("This component does NOT have automated \"Linked Objects\" support.");
}

void TLcAbsDataServerLink::RemoveAutomatedLinkedObject(TObject*)
{
    throw Exception("This component does NOT have automated \"Linked Objects\" support.");
}

void TLcAbsDataServerLink::Notification(TComponent* component, TOperation operation)
{
    TLcServerComponent::Notification(component, operation);
    // Only removal matters here; the base class has already seen the notification.
    if (operation != TOperation::opRemove) {
        return;
    }
    // The server or link is being destroyed: its list goes with it, so it is not touched.
    if (component == FServer) {
        FServer = nullptr;
    }
    if (component == FLink) {
        FLink = nullptr;
    }
}

// ---- the link ----------------------------------------------------------------------------------

TLcDataServerLink::TLcDataServerLink(TComponent* owner)
    : TLcAbsDataServerLink(owner), FLinks(std::make_unique<TLcDataServerLinkList>())
{
}

TLcDataServerLink::~TLcDataServerLink()
{
    // Each pass takes the first entry until Get(0) yields null. Forget keeps the item from
    // reaching back into this list while it is emptied.
    while (TLcAbsDataServerLink* item = FLinks->Get(0)) {
        FLinks->Remove(item);
        item->Forget();
    }
}

// Recurses depth-first through nested links, so a component any number of levels down is found.
bool TLcDataServerLink::IsLinked(const TLcAbsDataServerLink* item) const
{
    for (int i = 0; i < FLinks->Count(); ++i) {
        TLcAbsDataServerLink* entry = FLinks->Get(i);
        if (entry == item) {
            return true;
        }
        if (auto* link = dynamic_cast<TLcDataServerLink*>(entry); link != nullptr && link->IsLinked(item)) {
            return true;
        }
    }
    return false;
}

void TLcDataServerLink::TriggerSessionOpen(TLcDataServer* Sender)
{
    // Opening and listen start run the link's own event before its components; closing and listen
    // stop run them in the reverse order.
    FireEvent(OnSessionOpen, Sender);
    TriggerEach(FLinks.get(), &TLcAbsDataServerLink::TriggerSessionOpen, Sender);
}

void TLcDataServerLink::TriggerSessionClose(TLcDataServer* Sender)
{
    TriggerEach(FLinks.get(), &TLcAbsDataServerLink::TriggerSessionClose, Sender);
    FireEvent(OnSessionClose, Sender);
}

void TLcDataServerLink::TriggerListenStart(TLcDataServer* Sender)
{
    FireEvent(OnListenStart, Sender);
    TriggerEach(FLinks.get(), &TLcAbsDataServerLink::TriggerListenStart, Sender);
}

void TLcDataServerLink::TriggerListenStop(TLcDataServer* Sender)
{
    TriggerEach(FLinks.get(), &TLcAbsDataServerLink::TriggerListenStop, Sender);
    FireEvent(OnListenStop, Sender);
}

// The components under a link are asked in their order with the server's own stop rule, so asking
// ends as soon as one of them accepts.
void TLcDataServerLink::TriggerCheckRequest(TLcDataServer* Sender) { Sender->AskComponents(FLinks.get()); }

void TLcDataServerLink::TriggerRequestAccepted(TLcDataServer* Sender)
{
    Climb(OnRequestAccepted, Link(), &TLcAbsDataServerLink::TriggerRequestAccepted, Sender);
}

void TLcDataServerLink::TriggerResponseDone(TLcDataServer* Sender)
{
    Climb(OnResponseDone, Link(), &TLcAbsDataServerLink::TriggerResponseDone, Sender);
}

void TLcDataServerLink::TriggerDisconnect(TLcDataServer* Sender)
{
    Climb(OnDisconnect, Link(), &TLcAbsDataServerLink::TriggerDisconnect, Sender);
}

// ---- the provider ------------------------------------------------------------------------------

void TLcDataProvider::TriggerSessionOpen(TLcDataServer* Sender) { FireEvent(OnSessionOpen, Sender); }
void TLcDataProvider::TriggerSessionClose(TLcDataServer* Sender) { FireEvent(OnSessionClose, Sender); }
void TLcDataProvider::TriggerListenStart(TLcDataServer* Sender) { FireEvent(OnListenStart, Sender); }
void TLcDataProvider::TriggerListenStop(TLcDataServer* Sender) { FireEvent(OnListenStop, Sender); }

// Without a handler the provider is passed over and never becomes active.
void TLcDataProvider::TriggerCheckRequest(TLcDataServer* Sender)
{
    if (OnCheckRequest) {
        Sender->FActiveProvider = this;
        OnCheckRequest(Sender);
    }
}

void TLcDataProvider::TriggerRequestAccepted(TLcDataServer* Sender)
{
    // A provider has no accepted or done event of its own, so it only passes these up its chain of
    // links.
    Climb(TLcNotifyEvent(), Link(), &TLcAbsDataServerLink::TriggerRequestAccepted, Sender);
}

void TLcDataProvider::TriggerResponseDone(TLcDataServer* Sender)
{
    Climb(TLcNotifyEvent(), Link(), &TLcAbsDataServerLink::TriggerResponseDone, Sender);
}

void TLcDataProvider::TriggerDataReceived(TLcDataServer* Sender) { FireEvent(OnDataReceived, Sender); }
void TLcDataProvider::TriggerDataOut(TLcDataServer* Sender) { FireEvent(OnDataOut, Sender); }
void TLcDataProvider::TriggerDataIn(TLcDataServer* Sender) { FireEvent(OnDataIn, Sender); }
void TLcDataProvider::TriggerDataSent(TLcDataServer* Sender) { FireEvent(OnDataSent, Sender); }
void TLcDataProvider::TriggerReadyToSend(TLcDataServer* Sender) { FireEvent(OnReadyToSend, Sender); }

void TLcDataProvider::TriggerDisconnect(TLcDataServer* Sender)
{
    Climb(OnDisconnect, Link(), &TLcAbsDataServerLink::TriggerDisconnect, Sender);
}

// ---- the data server ---------------------------------------------------------------------------

TLcDataServer::TLcDataServer(TComponent* owner)
    : TLcServer(owner),
      FFixupRequest(std::make_unique<TLcServerRequestFixup>()),
      FOwnRequest(std::make_unique<TLcServerRequest>()),
      FOwnResponse(std::make_unique<TLcServerResponse>()),
      FRequest(FOwnRequest.get()),
      FResponse(FOwnResponse.get())
{
}

TLcDataServer::~TLcDataServer()
{
    Shutdown();
    // Only the listener owns the list; client connections that share it leave its components
    // attached.
    if (FOwnsLinks) {
        while (TLcAbsDataServerLink* item = FLinks->Get(0)) {
            FLinks->Remove(item);
            item->Forget();
        }
    }
    FLinks.reset();
    // The store may already be gone if the unit was finalized before this connection.
    if (gSessions) {
        gSessions->Forget(this);
    }
}

void TLcDataServer::SetFixupRequest(const TLcServerRequestFixup* value)
{
    // A null value leaves the current options unchanged.
    if (value != nullptr) {
        FFixupRequest->Assign(value);
    }
}

void TLcDataServer::SetRequest(TLcServerRequest* value) { FRequest = value != nullptr ? value : FOwnRequest.get(); }

void TLcDataServer::SetResponse(TLcServerResponse* value)
{
    FResponse = value != nullptr ? value : FOwnResponse.get();
}

TLcServerComponentList* TLcDataServer::OwnLinks()
{
    // The first attach makes a fresh list that this connection owns.
    if (!FOwnsLinks) {
        FLinks = std::make_shared<TLcServerComponentList>();
        FOwnsLinks = true;
    }
    return FLinks.get();
}

void TLcDataServer::SetSession(TLcServerSession* session)
{
    // Setting the same session again would release and re-lock it, so it is skipped.
    if (session == FSession) {
        return;
    }
    ReleaseSession();
    if (session != nullptr) {
        // Noted before locking, so Forget and Done can find it.
        Sessions().Note(session);
        Sessions().Lock(session, this);
    }
    FSession = session;
}

void TLcDataServer::ReleaseSession()
{
    TLcServerSession* session = FSession;
    if (session == nullptr) {
        return;
    }
    // The current session is cleared before the store runs, because Release may close sessions and
    // announce them to this same server.
    FSession = nullptr;
    Sessions().Release(session);
}

void TLcDataServer::ClearActive()
{
    FActiveProvider = nullptr;
    ReleaseSession();
}

void TLcDataServer::AcceptRequest()
{
    // Repeat calls do nothing, so the accepted events fire once per request.
    if (FRequest->Accepted()) {
        return;
    }
    FRequest->SetAccepted(true);
    TriggerRequestAccepted();
    Flush();
}

void TLcDataServer::TriggerRequestAccepted()
{
    if (FActiveProvider != nullptr) {
        FActiveProvider->TriggerRequestAccepted(this);
    }
    FireEvent(OnRequestAccepted, this);
}

void TLcDataServer::TriggerRequestNotAccepted()
{
    // With no handler, a request nobody accepted ends the connection.
    if (OnRequestNotAccepted) {
        OnRequestNotAccepted(this);
    } else {
        Disconnect();
    }
}

void TLcDataServer::TriggerResponseDone()
{
    if (FActiveProvider != nullptr) {
        FActiveProvider->TriggerResponseDone(this);
    }
    FireEvent(OnResponseDone, this);
}

// Asking stops once some component accepts or the request is dropped.
bool TLcDataServer::StopAsking() const { return FRequest->Accepted() || !FRequest->Active(); }

void TLcDataServer::AskComponents(const TLcServerComponentList* list)
{
    if (list == nullptr) {
        return;
    }
    for (int i = 0; i < list->Count() && !StopAsking(); ++i) {
        list->Get(i)->TriggerCheckRequest(this);
    }
}

void TLcDataServer::TriggerDataReceived()
{
    // Further data of an accepted request go to the active provider; with none, the request is
    // handled as not accepted.
    if (FRequest->Accepted()) {
        if (FActiveProvider != nullptr) {
            FActiveProvider->TriggerDataReceived(this);
        } else {
            TriggerRequestNotAccepted();
        }
        Flush();
        return;
    }
    // A new request: the previous provider and session are cleared, then every component is asked
    // in order.
    ClearActive();
    AskComponents(FLinks.get());
    // A handler that dropped the request during asking ends the matter here.
    if (!FRequest->Active()) {
        return;
    }
    if (FRequest->Accepted()) {
        // Accepted: the provider gets the first data unless the answer has already gone out in
        // full.
        if (FResponse->AllContentOut()) {
            return;
        }
        if (FActiveProvider != nullptr) {
            FActiveProvider->TriggerDataReceived(this);
        }
        Flush();
        return;
    }
    // Nobody accepted: whatever the asking left active is cleared before the not-accepted
    // handling.
    ClearActive();
    TriggerRequestNotAccepted();
    Flush();
}

void TLcDataServer::TriggerDataOut()
{
    // The provider sees outgoing data before the connection's own handler, then held data are
    // flushed.
    if (FActiveProvider != nullptr) {
        FActiveProvider->TriggerDataOut(this);
    }
    TLcServer::TriggerDataOut();
    Flush();
}

void TLcDataServer::TriggerDataIn()
{
    if (FActiveProvider != nullptr) {
        FActiveProvider->TriggerDataIn(this);
    }
    TLcServer::TriggerDataIn();
}

void TLcDataServer::TriggerDataSent()
{
    // Only one of the provider or the connection's own handler runs here.
    if (FActiveProvider != nullptr) {
        FActiveProvider->TriggerDataSent(this);
    } else {
        TLcServer::TriggerDataSent();
    }
    Flush();
    // A fully sent response ends the request: the done events fire and the flags reset. Clearing
    // the active provider and session means the next data start a new round of asking.
    if (FResponse->AllDataSent()) {
        TriggerResponseDone();
        FRequest->SetAccepted(false);
        FRequest->SetActive(false);
        ClearActive();
    }
}

void TLcDataServer::TriggerReadyToSend()
{
    if (FActiveProvider != nullptr) {
        FActiveProvider->TriggerReadyToSend(this);
    } else {
        TLcServer::TriggerReadyToSend();
    }
    Flush();
}

void TLcDataServer::TriggerDisconnect()
{
    // The provider hears of the disconnect only while it holds an accepted request.
    if (FRequest->Accepted() && FActiveProvider != nullptr) {
        FActiveProvider->TriggerDisconnect(this);
    }
    TLcServer::TriggerDisconnect();
    ClearActive();
}

// The session is released once the last write has been made.
void TLcDataServer::TriggerLastWrite() { ReleaseSession(); }

void TLcDataServer::TriggerListenStart()
{
    // Listen start reaches the connection first and the components after; listen stop runs in the
    // reverse order.
    TLcServer::TriggerListenStart();
    ClearActive();
    TriggerEach(FLinks.get(), &TLcAbsDataServerLink::TriggerListenStart, this);
}

void TLcDataServer::TriggerListenStop()
{
    TriggerEach(FLinks.get(), &TLcAbsDataServerLink::TriggerListenStop, this);
    TLcServer::TriggerListenStop();
}

void TLcDataServer::TriggerSessionClose(TLcServerSession* session)
{
    // The closing session is current while the handlers run, so they can read it through Session.
    TLcServerSession* previous = FSession;
    FSession = session;
    bool freed = false;
    try {
        freed = InEvent([this] {
            TriggerEach(FLinks.get(), &TLcAbsDataServerLink::TriggerSessionClose, this);
            FireEvent(OnSessionClose, this);
        });
    } catch (...) {
        // On an exception the previous session comes back before the exception is raised again.
        FSession = previous;
        throw;
    }
    // When InEvent answers true, FSession is left untouched; otherwise the previous session comes
    // back.
    if (!freed) {
        FSession = previous;
    }
}

void TLcDataServer::CopyFrom(TLcServer* source)
{
    TLcServer::CopyFrom(source);
    auto* from = dynamic_cast<TLcDataServer*>(source);
    if (from == nullptr) {
        return;
    }
    FFixupRequest->Assign(from->FFixupRequest.get());
    OnRequestAccepted = from->OnRequestAccepted;
    OnRequestNotAccepted = from->OnRequestNotAccepted;
    OnResponseDone = from->OnResponseDone;
    OnSessionOpen = from->OnSessionOpen;
    OnSessionClose = from->OnSessionClose;
    // The client shares the listener's list, and FOwnsLinks stays false, so the client never
    // detaches those components.
    FLinks = from->FLinks;
}
