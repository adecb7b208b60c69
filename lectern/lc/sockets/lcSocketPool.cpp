/*
 * Pairs each registered socket object with its handle in a binary tree keyed by the object's
 * address, with every change and lookup made under one lock. InitializeLcSocketPool must run
 * before SocketRegistryAdd, which throws otherwise; after FinalizeLcSocketPool the lookups answer
 * false, nullptr or zero. SocketRegistryLock leaves the lock held only when it answers true, and
 * SocketRegistryUnlock releases it.
 */
#include "lcSocketPool.h"

#include "lectern/lc/base/lcSyncObjs.h"
#include "lectern/lc/mem/memBinTree.h"

#include <memory>

namespace {

constexpr int kRegistryNodePool = 256;

// The lock outlives the registry: a message thread that dispatches while the units end
// takes it, finds no tree and stops. It is made once and never freed for that reason.
TLcCritSec& RegistryLock()
{
    static TLcCritSec* lock = new TLcCritSec;
    return *lock;
}

std::unique_ptr<tBinTree> gTree;
int gCount = 0;

std::uintptr_t KeyOf(TLcAsyncSelectTarget* socket) { return reinterpret_cast<std::uintptr_t>(socket); }

}  // namespace

void SocketRegistryAdd(TLcAsyncSelectTarget* socket, TSocket handle)
{
    TLockGuard lock(RegistryLock());
    if (gTree == nullptr) {
        throw Exception("Socket registry not initialised.");
    }
    // gCount rises once for each add, so it matches the registered sockets only while each socket
    // is added once before its remove.
    gTree->Insert(KeyOf(socket), handle);
    ++gCount;
}

bool SocketRegistryRemove(TLcAsyncSelectTarget* socket)
{
    TLockGuard lock(RegistryLock());
    // An unregistered socket answers false without changing gCount, so removing the same socket
    // twice closes its handle once.
    if (gTree == nullptr || gTree->Find(KeyOf(socket)) == 0) {
        return false;
    }
    gTree->Remove(KeyOf(socket));
    --gCount;
    return true;
}

bool SocketRegistryLock()
{
    RegistryLock().Enter();
    if (gTree == nullptr) {
        RegistryLock().Leave();
        return false;
    }
    return true;
}

void SocketRegistryUnlock() { RegistryLock().Leave(); }

TLcAsyncSelectTarget* SocketRegistryFind(TSocket handle)
{
    TLockGuard lock(RegistryLock());
    if (gTree == nullptr) {
        return nullptr;
    }
    // The tree is keyed by object, so finding the object for a handle searches the values and
    // casts the stored result back to the object.
    return reinterpret_cast<TLcAsyncSelectTarget*>(gTree->FindByValue(handle));
}

int SocketRegistryCount()
{
    TLockGuard lock(RegistryLock());
    return gCount;
}

void InitializeLcSocketPool()
{
    TLockGuard lock(RegistryLock());
    if (gTree == nullptr) {
        // Only the first call makes the tree; a repeated call keeps the sockets already
        // registered.
        gTree = std::make_unique<tBinTree>(kRegistryNodePool);
        gCount = 0;
    }
}

void FinalizeLcSocketPool()
{
    TLockGuard lock(RegistryLock());
    gTree.reset();
    gCount = 0;
}
