/*
 * Closes a connection whose current phase outlasts its period. Arm sets the timer's interval and
 * callback: either Expire runs on the timer thread, or PostDisconnect hands one reused
 * TLcTimeoutDisconnect job to the connection's job queue, whose Run then calls Expire. The job
 * counts its postings under its own lock. Kill lowers that count, and Release drops the owner and
 * waits for any run on another thread. Whichever of the two finds no owner and no postings left
 * deletes the job.
 */
#include "lcTimeout.h"

#include "lectern/lc/base/lcLog.h"

#include <limits>

std::atomic<bool> LcLogTimeouts{false};

namespace {
constexpr uint32_t kRunPollMs = 10;
}  // namespace

bool TLcTimeoutDisconnect::Run(TLcThread* Thread)
{
    TLcTimeout* owner;
    {
        // The owner is read and the running thread recorded under the lock that Release takes, so
        // either Release sees this run and waits for FRunDone, or this run sees no owner and does
        // nothing.
        TLockGuard lock(FLock);
        owner = FOwner;
        if (owner) {
            FRunningIn = plat::CurrentThreadId();
            FRunDone.ResetEvent();
        }
    }
    if (owner) {
        // No lock held: the time-out's end may wait for a timer callback that posts this job.
        const auto done = [this] {
            TLockGuard lock(FLock);
            FRunningIn = 0;
            FRunDone.SetEvent();
        };
        try {
            owner->Expire("TLcTimeoutDisconnect.Run");
        } catch (...) {
            done();
            throw;
        }
        done();
    }
    return true;  // Kill keeps it for the next time
}

void TLcTimeoutDisconnect::Kill()
{
    bool orphan;
    {
        TLockGuard lock(FLock);
        --FPosted;
        // Example: the time-out went while two postings waited; the first Kill leaves FPosted at
        // 1, the second reaches 0 and deletes the job.
        orphan = !FOwner && FPosted == 0;
    }
    if (orphan) {
        delete this;
    }
}

void TLcTimeoutDisconnect::Post(TLcThread* queue)
{
    {
        TLockGuard lock(FLock);
        ++FPosted;
    }
    // Outside the lock: the pool's lock is taken here, and the pool kills jobs under it.
    if (!TLcThread::PostJob(queue, this, false)) {
        Kill();  // refused: the queue holds nothing of it
    }
}

void TLcTimeoutDisconnect::Release()
{
    bool free;
    {
        TLockGuard lock(FLock);
        FOwner = nullptr;
        // A run on another thread still uses the time-out: it ends before the time-out goes.
        const uint32_t caller = plat::CurrentThreadId();
        // A Release from inside Run's Expire on the same thread skips the wait, which would never
        // end. The lock is let go so done() can take it, and CheckSynchronize keeps synchronised
        // calls flowing for the running job.
        while (FRunningIn != 0 && FRunningIn != caller) {
            FLock.Leave();
            FRunDone.WaitFor(kRunPollMs);
            CheckSynchronize();
            FLock.Enter();
        }
        free = FPosted == 0;
    }
    if (free) {
        delete this;
    }
}

TLcTimeout::~TLcTimeout()
{
    RunAtBoundary(kLogError, "TLcTimeout.Destroy", [this] {
        // Stopping first ends the timer callbacks, so no posting can follow the Release.
        Stop();  // waits for a PostDisconnect in flight
        if (FDisconnectJob) {
            FDisconnectJob->Release();
        }
    });
}

void TLcTimeout::Start(bool MultiThreaded)
{
    if (!FTimer) {
        FTimer = new TLcTimer(MultiThreaded);
    }
    // With -1 in force, the next Arm with any positive value sets a new interval instead of
    // restarting.
    FInForce = -1;
    FJobQueue = nullptr;
    if (MultiThreaded && FConnection) {
        FJobQueue = FConnection->TimeoutJobQueue();
        if (FJobQueue && !FDisconnectJob) {
            FDisconnectJob = new TLcTimeoutDisconnect(this);
        }
    }
}

void TLcTimeout::Stop()
{
    TLcTimer::Stop(FTimer);
    FInForce = -1;
    FJobQueue = nullptr;
}

void TLcTimeout::Disable()
{
    TLcTimer::Disable(FTimer);
    FInForce = -1;
}

void TLcTimeout::Arm(int32_t seconds)
{
    if (seconds < 0) {
        Disable();
    } else if (seconds == 0 || seconds == FInForce) {
        TLcTimer::Reset(FTimer);
    } else {
        FInForce = seconds;
        // Example: 3,000,000 seconds gives 3,000,000,000 ms, clamped to 2,147,483,647.
        const int64_t ms = std::min<int64_t>(int64_t{seconds} * 1000, std::numeric_limits<int32_t>::max());
        // The callback is fixed here, so a later Start that changes FJobQueue only takes effect at
        // the next Arm with a new value.
        const TLcTimerMethod method = FJobQueue ? TLcTimerMethod(this, &TLcTimeout::PostDisconnect)
                                                : TLcTimerMethod(this, &TLcTimeout::TriggerTimeout);
        TLcTimer::Enable(FTimer, static_cast<int32_t>(ms), false, false, method);
    }
}

void TLcTimeout::TriggerTimeout() { Expire("TLcTimeout.TriggerTimeout"); }

void TLcTimeout::PostDisconnect()
{
    TLcThread* queue = FJobQueue;
    if (queue && FDisconnectJob) {
        FDisconnectJob->Post(queue);
    }
}

void TLcTimeout::Expire(const char* context)
{
    if (!FConnection) {
        return;
    }
    RunAtBoundary(kLogError, context, [this] {
        if (LcLogTimeouts) {
            Log("ABORT with Timeout. Local " + FConnection->LocalAddr() + ":" + FConnection->LocalPort() +
                    ", Peer " + FConnection->PeerAddr() + ":" + FConnection->PeerPort(),
                "TIMEOUT");
        }
        FConnection->TimedOut();
    });
}

void TLcTimeout::AssignTo(TPersistent* dest) const
{
    auto* other = dynamic_cast<TLcTimeout*>(dest);
    // Any other destination falls back to the base class's assignment.
    if (!other) {
        TPersistent::AssignTo(dest);
        return;
    }
    other->AfterConnecting = AfterConnecting;
    other->AfterConnect = AfterConnect;
    other->AfterDataReceived = AfterDataReceived;
    other->AfterDataLost = AfterDataLost;
    other->AfterDataSend = AfterDataSend;
    other->AfterDataOut = AfterDataOut;
    other->AfterDataIn = AfterDataIn;
    other->AfterDataSent = AfterDataSent;
}
