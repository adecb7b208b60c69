/*
 * Gives the threaded provider its thread operations on top of the two queues a derived provider
 * names, preferring the client queue. A provider with no queue falls back to the caller's thread:
 * it runs jobs and methods at once when single-threaded, and refuses when multi-threaded and off
 * the main thread.
 */
#include "lcThrConnProv.h"

#include "lectern/lc/pool/lcThrPool.h"

TLcThread* TLcThrServerProvider::GetThread()
{
    if (TLcThread* client = ClientThread()) {
        return client;
    }
    return ServerThread();
}

bool TLcThrServerProvider::PostJob(TObject* job, bool highPriority)
{
    if (job == nullptr) {
        return true;
    }
    if (TLcThread* queue = GetThread()) {
        return TLcThread::PostJob(queue, job, highPriority);
    }
    // MultiThreaded is tested first, so a multi-threaded provider without a queue answers false
    // and the job stays with the caller, who must kill it.
    return !MultiThreaded() && LcRunJobAtOnce(job);
}

bool TLcThrServerProvider::InMainThread() { return TLcThread::InMainThread(); }

bool TLcThrServerProvider::InsideThread()
{
    // Under the provider's lock: the queue asked is the provider's own, and alive.
    Enter();
    TLcThread* queue = GetThread();
    const bool inside = queue != nullptr ? queue->InWorker() : !MultiThreaded() || TLcThread::InMainThread();
    Leave();
    return inside;
}

bool TLcThrServerProvider::Sync(const TEvent<>& method)
{
    if (!method) {
        return false;
    }
    // On the main thread the method is called directly even when multi-threaded, so a main-thread
    // Sync does not go through a queue.
    if (MultiThreaded() && !TLcThread::InMainThread()) {
        TLcThread* queue = GetThread();
        if (queue == nullptr) {
            return false;
        }
        queue->Sync(method);
    } else {
        method();
    }
    return true;
}
