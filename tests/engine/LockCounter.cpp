#include "LockCounter.h"

#include <dlfcn.h>
#include <pthread.h>

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
 #define ORVELLE_TEST_COUNT_LOCKS 0
#else
 #define ORVELLE_TEST_COUNT_LOCKS 1
#endif

namespace
{
thread_local bool counting = false;
thread_local std::size_t lockCount = 0;
thread_local std::size_t tryLockCount = 0;
} // namespace

namespace enginetest
{
ScopedLockCounter::ScopedLockCounter()
    : startLocks (lockCount), startTryLocks (tryLockCount), wasCounting (counting)
{
    counting = true;
}

ScopedLockCounter::~ScopedLockCounter()
{
    counting = wasCounting;
}

std::size_t ScopedLockCounter::locks() const
{
    return lockCount - startLocks;
}

std::size_t ScopedLockCounter::tryLocks() const
{
    return tryLockCount - startTryLocks;
}

bool ScopedLockCounter::isCounting()
{
    return ORVELLE_TEST_COUNT_LOCKS != 0;
}
} // namespace enginetest

#if ORVELLE_TEST_COUNT_LOCKS
 #include <atomic>

namespace
{
using LockFunction = int (*) (pthread_mutex_t*);

// The C library's function, looked up on first use (dlsym takes no pthread mutex through
// these replacements). No function-local static: its guard could lock.
LockFunction next (std::atomic<LockFunction>& slot, const char* name) noexcept
{
    auto f = slot.load (std::memory_order_acquire);
    if (f == nullptr)
    {
        f = reinterpret_cast<LockFunction> (dlsym (RTLD_NEXT, name));
        slot.store (f, std::memory_order_release);
    }
    return f;
}

std::atomic<LockFunction> realLock { nullptr };
std::atomic<LockFunction> realTryLock { nullptr };
} // namespace

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    if (counting)
        ++lockCount;
    return next (realLock, "pthread_mutex_lock") (mutex);
}

extern "C" int pthread_mutex_trylock (pthread_mutex_t* mutex)
{
    if (counting)
        ++tryLockCount;
    return next (realTryLock, "pthread_mutex_trylock") (mutex);
}
#endif
