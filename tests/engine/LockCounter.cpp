#include "LockCounter.h"

#if ORVELLE_TEST_REPLACES_LIBC
 #include <dlfcn.h>
 #include <pthread.h>

 #include <atomic>

namespace
{
using enginetest::ScopedLockCounter;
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
    ScopedLockCounter::Counter::note (ScopedLockCounter::lockCall);
    return next (realLock, "pthread_mutex_lock") (mutex);
}

extern "C" int pthread_mutex_trylock (pthread_mutex_t* mutex)
{
    ScopedLockCounter::Counter::note (ScopedLockCounter::tryLockCall);
    return next (realTryLock, "pthread_mutex_trylock") (mutex);
}
#endif
