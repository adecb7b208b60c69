/*
 * Fires the opening and ready-to-release triggers over a provider's life, runs a job on the
 * calling thread, and asks the new-provider slot for a client provider.
 */
#include "lcConnProv.h"

#include "lectern/lc/base/lcLog.h"
#include "lectern/lc/pool/lcThrPool.h"

bool LcRunJobAtOnce(TObject* job)
{
    auto* lcJob = dynamic_cast<TLcJob*>(job);
    if (lcJob == nullptr) {
        return false;
    }
    if (lcJob->Run(nullptr)) {
        lcJob->Kill();
    }
    return true;
}

TLcConnectionProvider::TLcConnectionProvider()
{
    TriggerOpening();
}

TLcConnectionProvider::~TLcConnectionProvider()
{
    RunAtDestroy("TLcConnectionProvider.Destroy", [this] { TriggerReadyToRelease(); });
}

TLcConnectionProvider* TLcServerProvider::TriggerNewProvider()
{
    // Starts as none, so an unbound slot, or a handler that leaves it alone, yields null.
    TLcConnectionProvider* provider = nullptr;
    if (OnNewProvider) {
        OnNewProvider(provider);
    }
    return provider;
}
