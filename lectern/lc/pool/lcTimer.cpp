/*
 * Runs timers on up to two self-freeing threads, one per mode, each holding an ordered due list
 * that maps a tick to the set of timers due at that tick. A timer's constructor starts the thread
 * for its mode if needed and adds the timer to the unit's registry. Enable files the timer at now
 * plus its interval. The thread's loop takes the earliest due set out of the list, and FireSet
 * then takes timers from it one at a time, checking registration, enablement and due tick under
 * both locks before each callback. A per-mode in-flight slot lets a destructor on another thread
 * wait for a running callback. InitializeLcTimer must run before any timer is made.
 */
#include "lcTimer.h"

#include "classlib/PlatformTime.h"
#include "lectern/lc/base/lcLog.h"
#include "lectern/lc/mem/memBinList.h"

#include <memory>

// Passed to every RunAtBoundary call in this file as its exception-logging switch.
std::atomic<bool> LcLogTimerExceptions{false};

namespace {

// Node pool sizes handed to the tBinList constructors of the due list, each tick's set and the
// registry.
constexpr int kDueListNodePool = 64;
constexpr int kTickSetNodePool = 8;
constexpr int kRegistryNodePool = 128;
// How long FinalizeLcTimer waits for the timer threads to end.
constexpr uint32_t kStopWaitSeconds = 10;
// How often a destructor rechecks whether the callback it waits for has returned.
constexpr uint32_t kInFlightPollMs = 10;

// The two timer threads: [kSynchronised] for timers that are not multi-threaded.
constexpr int kSynchronised = 0;
constexpr int kMultiThreaded = 1;
// Indexes FThreads, FInFlight and FInFlightThread, so each mode has its own thread and its own
// in-flight slot.
int ModeOf(bool multiThreaded) { return multiThreaded ? kMultiThreaded : kSynchronised; }

// A test seam: when it is set, LcCurrentTick returns its value and the clock is not read.
std::atomic<TLcTickSource> gTickSource{nullptr};

}  // namespace

// ---- the unit's state -----------------------------------------------------------------------

struct TLcTimerUnit {
    // Ticks count from this instant; started at 1000 ms and read at 1175 ms, the tick is 175 / 50
    // = 3.
    uint64_t FStartMs = plat::MonotonicMs();
    TLcCritSec FRegistryLock;
    // Everything below under FRegistryLock.
    std::unique_ptr<tBinList> FRegistry;  // living timers; made on first registration
    // Cleared by FinalizeLcTimer after StopThread, so a timer made later would start a new thread.
    TLcTimerThread* FThreads[2] = {nullptr, nullptr};
    // Counts thread objects from constructor to destructor, not only running threads.
    int FThreadCount = 0;
    // Reset by the first thread's constructor and set again by the last destructor, so
    // FinalizeLcTimer can wait on it.
    TLcEvent FNoThreads{true, true};
    // The timer whose callback runs now, per timer thread, and the thread that runs it.
    TLcTimer* FInFlight[2] = {nullptr, nullptr};
    // Lets a destructor called from inside the timer's own callback see that it runs on the firing
    // thread, and skip waiting on itself.
    uint32_t FInFlightThread[2] = {0, 0};
    TLcEvent FCallbackDone{true, true};  // set whenever a callback returns

    bool Registered(const TLcTimer* timer) const
    {
        return FRegistry && FRegistry->Find(reinterpret_cast<std::uintptr_t>(timer)) != 0;
    }
    void Unregister(const TLcTimer* timer)
    {
        if (Registered(timer)) {
            FRegistry->Remove(reinterpret_cast<std::uintptr_t>(timer));
        }
    }
};

namespace {

std::atomic<TLcTimerUnit*> gUnit{nullptr};
int gUnitRefs = 0;  // changed by the program's start and end only

}  // namespace

// Before the unit exists the start is 0, so the tick counts from the monotonic clock's own origin.
uint32_t LcCurrentTick()
{
    if (TLcTickSource source = gTickSource.load()) {
        return source();
    }
    TLcTimerUnit* unit = gUnit.load();
    const uint64_t start = unit ? unit->FStartMs : 0;
    return static_cast<uint32_t>((plat::MonotonicMs() - start) / kLcTickMs);
}

// ---- timer thread ---------------------------------------------------------------------------

class TLcTimerThread : public TThread {
public:
    TLcTimerThread(TLcTimerUnit* unit, int mode);
    ~TLcTimerThread() override;

    // Under the unit's registry lock: the thread ends and frees itself.
    void StopThread();
    // Ends the thread's current wait so its loop reads the tick and the due list again.
    void Wake() { FEvent.SetEvent(); }
    // The tick at which the thread last found nothing due and went to wait; 0 while it works.
    uint32_t SettledAt() const { return FSettledAt.load(); }

    // Under FLock.
    void File(TLcTimer* timer);
    // Returns whether the timer was found in the set for its due tick; FDueTick is cleared either
    // way.
    bool Unfile(TLcTimer* timer);
    void Move(TLcTimer* timer);
    // Exposed so the TLcTimer class operations can hold this lock around File, Unfile and Move,
    // which require it.
    TLcCritSec& Lock() { return FLock; }

    CL_CLASS_NAME(TLcTimerThread)

protected:
    void Execute() override;

private:
    void ClearDueList();
    // Fires the set taken from the due list; on the main thread for the synchronised thread.
    void FireSet();
    tBinList* SetOf(uint32_t tick) const;

    TLcTimerUnit* const FUnit;
    const int FMode;
    TLcCritSec FLock;
    // Ordered by tick, so FindMin yields the earliest due set; each set is owned here until it is
    // removed.
    tBinList FDue{kDueListNodePool};  // due tick -> tBinList* of timers
    TLcEvent FEvent{false, false};
    // Still reachable through SetOf, so Disable or Reset can take a timer out of a tick that has
    // already come due but not yet fired.
    tBinList* FFiring = nullptr;  // the set being fired, out of the due list
    uint32_t FFiringTick = 0;
    // Zero while the thread is firing; LcTimerThreadsSettled compares it with the current tick.
    std::atomic<uint32_t> FSettledAt{0};
};

// Counts itself under the registry lock before Start, so FinalizeLcTimer sees the thread even
// before it first runs.
TLcTimerThread::TLcTimerThread(TLcTimerUnit* unit, int mode) : FUnit(unit), FMode(mode)
{
    TLockGuard lock(FUnit->FRegistryLock);
    if (FUnit->FThreadCount++ == 0) {
        FUnit->FNoThreads.ResetEvent();
    }
}

// Runs when the ended thread frees itself; it deletes any sets left in the due list, but not the
// timers in them.
TLcTimerThread::~TLcTimerThread()
{
    {
        TLockGuard lock(FLock);
        ClearDueList();
    }
    // Signalled under the lock: the unit's end frees it only after taking the lock and seeing
    // no thread, so nothing here touches a freed unit.
    TLockGuard lock(FUnit->FRegistryLock);
    if (--FUnit->FThreadCount == 0) {
        FUnit->FNoThreads.SetEvent();
    }
}

void TLcTimerThread::ClearDueList()
{
    std::uintptr_t set;
    // FindMin returns the smallest tick (0 when the list is empty) and writes that tick's set into
    // set.
    while (std::uintptr_t tick = FDue.FindMin(set)) {
        FDue.Remove(tick);
        delete reinterpret_cast<tBinList*>(set);
    }
}

// Sets the terminated flag and drops every due set so nothing more is fired. The event then breaks
// any wait, after which the loop ends and the thread frees itself.
void TLcTimerThread::StopThread()
{
    Terminate();
    {
        TLockGuard lock(FLock);
        ClearDueList();
    }
    FEvent.SetEvent();
}

// The firing set has already been removed from FDue, so it must be checked separately for its
// tick.
tBinList* TLcTimerThread::SetOf(uint32_t tick) const
{
    if (FFiring && tick == FFiringTick) {
        return FFiring;
    }
    return reinterpret_cast<tBinList*>(FDue.Find(tick));
}

void TLcTimerThread::File(TLcTimer* timer)
{
    // With now at 100 and an interval of 4 ticks, the timer is filed at tick 104 in a set created
    // on demand.
    const uint32_t due = LcCurrentTick() + timer->FInterval;
    timer->FDueTick = due;
    auto* set = reinterpret_cast<tBinList*>(FDue.Find(due));
    if (!set) {
        set = new tBinList(kTickSetNodePool);
        FDue.Insert(due, reinterpret_cast<std::uintptr_t>(set));
    }
    set->Insert(reinterpret_cast<std::uintptr_t>(timer), 1);
    std::uintptr_t ignored;
    // A later tick cannot shorten the thread's current wait, so the thread is woken only when this
    // tick became the earliest.
    if (FDue.FindMin(ignored) == due) {
        FEvent.SetEvent();  // the earliest tick changed: the thread plans its wait again
    }
}

bool TLcTimerThread::Unfile(TLcTimer* timer)
{
    const uint32_t tick = timer->FDueTick;
    timer->FDueTick = 0;
    tBinList* set = SetOf(tick);
    const auto key = reinterpret_cast<std::uintptr_t>(timer);
    if (!set || set->Find(key) == 0) {
        return false;
    }
    set->Remove(key);
    // The firing set is never deleted here even when it empties, because Execute deletes it after
    // FireSet returns.
    if (set != FFiring && set->Count() == 0) {
        FDue.Remove(tick);
        delete set;
    }
    return true;
}

// Only a timer that is currently filed is moved. A timer that would land on the same tick is left
// in place, for example when Reset is called twice within one tick.
void TLcTimerThread::Move(TLcTimer* timer)
{
    tBinList* set = SetOf(timer->FDueTick);
    if (timer->FDueTick == 0 || !set || set->Find(reinterpret_cast<std::uintptr_t>(timer)) == 0) {
        return;
    }
    if (LcCurrentTick() + timer->FInterval == timer->FDueTick) {
        return;
    }
    Unfile(timer);
    File(timer);
}

// Decides under FLock what to do next. If nothing is filed, it waits without a limit. If the
// earliest tick is in the future, it waits for the gap: tick 104 at now 100 gives 4 * 50 = 200 ms.
// Otherwise it takes the due set out of the list. The event is reset under the same lock that File
// uses to set it, so a filing after the decision still ends the wait.
void TLcTimerThread::Execute()
{
    RunAtBoundary(kLogError, "TLcTimerThread.Execute", [&] {
        while (!Terminated()) {
            const uint32_t now = LcCurrentTick();
            uint32_t waitMs = plat::kInfiniteWait;
            tBinList* set = nullptr;
            {
                TLockGuard lock(FLock);
                std::uintptr_t first;
                const std::uintptr_t tick = FDue.FindMin(first);
                if (tick == 0) {
                    FEvent.ResetEvent();
                    FSettledAt.store(now);
                } else if (tick > now) {
                    FEvent.ResetEvent();
                    waitMs = static_cast<uint32_t>(tick - now) * kLcTickMs;
                    FSettledAt.store(now);
                } else {
                    FSettledAt.store(0);
                    set = reinterpret_cast<tBinList*>(first);
                    FDue.Remove(tick);
                    FFiring = set;
                    FFiringTick = static_cast<uint32_t>(tick);
                }
            }
            if (set && !Terminated()) {
                const TThreadMethod fire(this, &TLcTimerThread::FireSet);
                // Multi-threaded timers fire on this thread; the others fire on the main thread,
                // through the pool's procedure when one is set, otherwise through Synchronize.
                if (FMode == kMultiThreaded) {
                    fire();
                } else if (TLcSyncProcedure procedure = LcSyncProcedure()) {
                    procedure(fire);
                } else {
                    TThread::Synchronize(fire);
                }
            }
            // The set is freed even when termination skipped firing it, and FFiring is cleared
            // under FLock so SetOf stops returning it.
            if (set) {
                TLockGuard lock(FLock);
                FFiring = nullptr;
                FFiringTick = 0;
                delete set;
            } else if (!Terminated()) {
                FEvent.WaitFor(waitMs);
            }
        }
    }, LcLogTimerExceptions);
}

// Takes one timer at a time under the registry lock and then FLock, the required lock order, so no
// Stop or destructor can free it between the checks and the in-flight marking. Sets are keyed by
// address, so timers of one tick fire in address order.
void TLcTimerThread::FireSet()
{
    const uint32_t caller = plat::CurrentThreadId();
    for (;;) {
        TLcTimerMethod method;
        TLcThread* queue = nullptr;
        TLcJob* job = nullptr;
        bool call = false;
        {
            TLockGuard registryLock(FUnit->FRegistryLock);
            TLcTimer* timer;
            {
                TLockGuard lock(FLock);
                std::uintptr_t ignored;
                const std::uintptr_t key = FFiring->FindMin(ignored);
                if (key == 0) {
                    return;
                }
                FFiring->Remove(key);
                timer = reinterpret_cast<TLcTimer*>(key);
                // Fired only while registered, enabled and still filed for this tick.
                if (!FUnit->Registered(timer) || !timer->FEnabled || timer->FDueTick != FFiringTick) {
                    continue;
                }
                // A timer with neither a method nor a queue and job counts as fired but calls
                // nothing, and it is not filed again.
                call = timer->FMethod.Assigned() || (timer->FThread && timer->FJob);
                method = timer->FMethod;
                queue = timer->FThread;
                job = timer->FJob;
                if (call && !timer->FOnce) {
                    // Filed at the current tick plus the interval: a set fired late at tick 106
                    // with interval 4 is filed for 110.
                    File(timer);  // before the callback: the period does not stretch
                } else {
                    timer->FEnabled = false;
                    timer->FDueTick = 0;
                }
            }
            if (timer->FFreeAfterFiring) {
                // The method, queue and job were copied above, so the callback still runs after
                // the timer is freed. Because FOnce is forced on with FreeAfterFiring, this timer
                // was not filed again.
                delete timer;  // before its callback, under the registry lock
            } else if (call) {
                FUnit->FInFlight[FMode] = timer;
                FUnit->FInFlightThread[FMode] = caller;
                FUnit->FCallbackDone.ResetEvent();
            }
        }
        if (call) {
            // Runs outside every lock; the method takes precedence, otherwise the job is posted to
            // the timer's queue.
            RunAtBoundary(kLogError, "TLcTimerThread.Execute", [&] {
                if (method) {
                    method();
                } else {
                    TLcThread::PostJob(queue, job, false);
                }
            }, LcLogTimerExceptions);
            TLockGuard registryLock(FUnit->FRegistryLock);
            // For a timer freed before its callback the slot was never set, so the slot and event
            // are left untouched.
            if (FUnit->FInFlight[FMode]) {
                FUnit->FInFlight[FMode] = nullptr;
                FUnit->FCallbackDone.SetEvent();
            }
        }
        // Stops part-way through a set; Execute deletes the remainder.
        if (Terminated()) {
            return;
        }
    }
}

// ---- timer ------------------------------------------------------------------------------------

TLcTimer::TLcTimer(bool MultiThreaded) : FMultiThreaded(MultiThreaded)
{
    // Throws when InitializeLcTimer has not run or FinalizeLcTimer has ended the unit.
    TLcTimerUnit* unit = gUnit.load();
    if (!unit) {
        throw EInvalidOperation("TLcTimer.Create: the timer unit is not running.");
    }
    TLockGuard lock(unit->FRegistryLock);
    const int mode = ModeOf(MultiThreaded);
    if (!unit->FThreads[mode]) {
        // Held by unique_ptr until Start succeeds, so an exception frees the thread; after release
        // it frees itself when it ends.
        auto thread = std::make_unique<TLcTimerThread>(unit, mode);
        thread->SetFreeOnTerminate(true);
        thread->Start();
        unit->FThreads[mode] = thread.release();  // it frees itself from now on
    }
    FTimerThread = unit->FThreads[mode];
    if (!unit->FRegistry) {
        unit->FRegistry = std::make_unique<tBinList>(kRegistryNodePool);
    }
    unit->FRegistry->Insert(reinterpret_cast<std::uintptr_t>(this), 1);
}

TLcTimer::~TLcTimer()
{
    // After FinalizeLcTimer has ended the unit there is nothing left to unregister or unfile.
    TLcTimerUnit* unit = gUnit.load();
    if (!unit) {
        return;
    }
    // A destructor lets nothing out.
    RunAtBoundary(kLogError, "TLcTimer.Destroy", [&] {
        const int mode = ModeOf(FMultiThreaded);
        const uint32_t caller = plat::CurrentThreadId();
        unit->FRegistryLock.Enter();
        unit->Unregister(this);
        // A callback of this timer that runs on another thread is waited for; the main
        // thread keeps its synchronised calls flowing meanwhile, in case that callback waits
        // for it.
        while (unit->FInFlight[mode] == this && unit->FInFlightThread[mode] != caller) {
            unit->FRegistryLock.Leave();
            unit->FCallbackDone.WaitFor(kInFlightPollMs);
            CheckSynchronize();
            unit->FRegistryLock.Enter();
        }
        // Unfiled only while the thread still belongs to the unit (a stopped one is ending).
        if (FTimerThread && FTimerThread == unit->FThreads[mode]) {
            TLockGuard lock(FTimerThread->Lock());
            if (FEnabled) {
                FEnabled = false;
                FTimerThread->Unfile(this);
            }
        }
        unit->FRegistryLock.Leave();
    }, LcLogTimerExceptions);
}

// Returns without doing anything once the unit has ended and the timer has lost its thread. An
// interval of 120 ms becomes 2 ticks; 30 ms, 0 or a negative value becomes 1.
void TLcTimer::Enable(TLcTimer* Timer, int32_t IntervalMs, bool FreeAfterFiring, bool Once,
                      const TLcTimerMethod& Method)
{
    if (!Timer || !Timer->FTimerThread) {
        return;
    }
    TLockGuard lock(Timer->FTimerThread->Lock());
    Timer->FOnce = Once || FreeAfterFiring;
    Timer->FFreeAfterFiring = FreeAfterFiring;
    Timer->FMethod = Method;
    // Clears any queue and job set before, so the method form never posts a job left from an
    // earlier enable.
    Timer->FThread = nullptr;
    Timer->FJob = nullptr;
    const int32_t ticks = IntervalMs / static_cast<int32_t>(kLcTickMs);
    Timer->FInterval = ticks < 1 ? 1u : static_cast<uint32_t>(ticks);
    if (!Timer->FEnabled) {
        Timer->FEnabled = true;
        Timer->FTimerThread->File(Timer);
    } else {
        Timer->FTimerThread->Move(Timer);
    }
}

// The lock is held across the inner call and the two assignments, so the thread cannot fire the
// timer between them with no method and no job.
void TLcTimer::Enable(TLcTimer* Timer, int32_t IntervalMs, bool FreeAfterFiring, bool Once,
                      TLcThread* Thread, TLcJob* Job)
{
    if (!Timer || !Timer->FTimerThread) {
        return;
    }
    TLockGuard lock(Timer->FTimerThread->Lock());  // re-entered by the method form
    Enable(Timer, IntervalMs, FreeAfterFiring, Once, TLcTimerMethod());
    Timer->FThread = Thread;
    Timer->FJob = Job;
}

// Unfile also removes the timer from a set that is already firing, and FireSet skips disabled
// timers as well.
void TLcTimer::Disable(TLcTimer* Timer)
{
    if (!Timer || !Timer->FTimerThread) {
        return;
    }
    TLockGuard lock(Timer->FTimerThread->Lock());
    if (Timer->FEnabled) {
        Timer->FEnabled = false;
        Timer->FTimerThread->Unfile(Timer);
    }
}

void TLcTimer::Reset(TLcTimer* Timer)
{
    if (!Timer || !Timer->FTimerThread) {
        return;
    }
    TLockGuard lock(Timer->FTimerThread->Lock());
    if (Timer->FEnabled) {
        Timer->FTimerThread->Move(Timer);
    }
}

// Removing the timer from the registry under the lock decides who frees it: a second Stop through
// another copy of the pointer finds it unregistered and returns.
void TLcTimer::Stop(TLcTimer*& Timer)
{
    TLcTimer* timer = Timer;
    Timer = nullptr;
    TLcTimerUnit* unit = gUnit.load();
    if (!timer || !unit) {
        return;
    }
    {
        // Taking it out of the registry makes this call its only destroyer.
        TLockGuard lock(unit->FRegistryLock);
        if (!unit->Registered(timer)) {
            return;
        }
        unit->Unregister(timer);
    }
    // The destructor then still waits for a running callback and unfiles the timer.
    delete timer;
}

bool TLcTimer::Enabled() const
{
    // Without a thread no timer thread touches the fields any more, so they are read without a
    // lock.
    if (!FTimerThread) {
        return FEnabled;
    }
    TLockGuard lock(FTimerThread->Lock());
    return FEnabled;
}

uint32_t TLcTimer::Interval() const
{
    if (!FTimerThread) {
        return FInterval;
    }
    TLockGuard lock(FTimerThread->Lock());
    return FInterval;
}

uint32_t TLcTimer::DueTick() const
{
    if (!FTimerThread) {
        return FDueTick;
    }
    TLockGuard lock(FTimerThread->Lock());
    return FDueTick;
}

// ---- start and end ------------------------------------------------------------------------------

void InitializeLcTimer()
{
    // Only the first call creates anything; the pool is started before the unit.
    if (gUnitRefs++ > 0) {
        return;
    }
    InitializeLcThrPool();
    gUnit.store(new TLcTimerUnit);
}

void FinalizeLcTimer()
{
    // Calls beyond the number of initialisations do nothing; only the last matching call ends the
    // unit.
    if (gUnitRefs == 0 || --gUnitRefs > 0) {
        return;
    }
    CloseThreadPool();
    TLcTimerUnit* unit = gUnit.load();
    bool wait;
    {
        TLockGuard lock(unit->FRegistryLock);
        // Each thread is stopped and forgotten under the registry lock, so no timer made meanwhile
        // can obtain it.
        for (TLcTimerThread*& thread : unit->FThreads) {
            if (thread) {
                thread->StopThread();
                thread = nullptr;
            }
        }
        // Timers that outlive the unit forget their thread: they can no longer be filed.
        if (unit->FRegistry) {
            std::uintptr_t ignored;
            while (std::uintptr_t key = unit->FRegistry->FindMin(ignored)) {
                unit->FRegistry->Remove(key);
                reinterpret_cast<TLcTimer*>(key)->FTimerThread = nullptr;
            }
        }
        wait = unit->FThreadCount > 0;
    }
    if (wait) {
        // Waits only when some thread object still exists, and for at most kStopWaitSeconds.
        WaitForWithMessages(unit->FNoThreads, kStopWaitSeconds);
    }
    bool threadsLeft;
    {
        TLockGuard lock(unit->FRegistryLock);
        threadsLeft = unit->FThreadCount > 0;
    }
    // Cleared before the delete, so later timer destructors and LcCurrentTick find no unit.
    gUnit.store(nullptr);
    if (!threadsLeft) {
        delete unit;  // a thread that outlived the wait still uses it: then it stays
        ReapEndedThreads();
    }
    FinalizeLcThrPool();
}

void SetLcTickSource(TLcTickSource source) { gTickSource.store(source); }

// A thread that is firing stores 0 and a waiting one stores the tick it last checked, so both
// threads settled means both waited after reading this very tick.
bool LcTimerThreadsSettled()
{
    TLcTimerUnit* unit = gUnit.load();
    if (!unit) {
        return true;
    }
    TLockGuard lock(unit->FRegistryLock);
    const uint32_t now = LcCurrentTick();
    for (TLcTimerThread* thread : unit->FThreads) {
        if (thread && thread->SettledAt() != now) {
            return false;
        }
    }
    return true;
}

void LcWakeTimerThreads()
{
    TLcTimerUnit* unit = gUnit.load();
    if (!unit) {
        return;
    }
    // The lock keeps FinalizeLcTimer from clearing the thread pointers while they are being used.
    TLockGuard lock(unit->FRegistryLock);
    for (TLcTimerThread* thread : unit->FThreads) {
        if (thread) {
            thread->Wake();
        }
    }
}
