/*
 * Replaces global operator new and delete, and the malloc family too when
 * ORVELLE_TEST_REPLACES_LIBC is nonzero, so that allocations are noted before the C library serves
 * them. One request must give one note: a function either notes and goes straight to the library,
 * or leaves the noting to the function it forwards to. Memory comes from the C library heap in
 * both builds, so the delete forms all end in free, which notes nothing.
 */
#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
inline void noteAllocation() noexcept
{
    testutil::ThreadCallCounter<testutil::AllocationCalls>::note();
}
} // namespace

namespace testutil
{
bool mallocIsCounted()
{
    return ORVELLE_TEST_REPLACES_LIBC != 0;
}
} // namespace testutil

#if ORVELLE_TEST_REPLACES_LIBC
// These are glibc's own entry points; calling malloc from the replacements below would recurse.
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void __libc_free (void*);

void* malloc (std::size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

void* calloc (std::size_t n, std::size_t size)
{
    noteAllocation();
    return __libc_calloc (n, size);
}

// Counts one allocation per call, even when the block shrinks or grows in place.
void* realloc (void* p, std::size_t size)
{
    noteAllocation();
    return __libc_realloc (p, size);
}

void free (void* p)
{
    __libc_free (p);
}

void* memalign (std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

// Reports failure by return value and leaves *out untouched.
int posix_memalign (void** out, std::size_t alignment, std::size_t size)
{
    noteAllocation();
    void* p = __libc_memalign (alignment, size);
    if (p == nullptr)
        return 12; // ENOMEM
    *out = p;
    return 0;
}
}

// operator new goes through malloc above, which does the counting.
void* operator new (std::size_t size)
{
    // malloc (0) may return null, which would pass for failure here, so an empty request asks for
    // one byte.
    if (void* p = malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
#else
void* operator new (std::size_t size)
{
    // malloc is not replaced in this build, so the note is made here.
    noteAllocation();
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
#endif

void* operator new[] (std::size_t size) { return ::operator new (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // The throwing form does the counting; its exception becomes null.
    try { return ::operator new (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return ::operator new (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t al)
{
    noteAllocation();
    void* p = nullptr;
    // posix_memalign rejects alignments below the pointer size: with 8-byte pointers, 4 becomes 8
    // and 64 stays 64.
    const auto alignment = static_cast<std::size_t> (al) < sizeof (void*) ? sizeof (void*) : static_cast<std::size_t> (al);
#if ORVELLE_TEST_REPLACES_LIBC
    // Going through memalign above would count this request twice.
    p = __libc_memalign (alignment, size == 0 ? 1 : size);
#else
    if (posix_memalign (&p, alignment, size == 0 ? 1 : size) != 0)
        p = nullptr;
#endif
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}
void* operator new[] (std::size_t size, std::align_val_t al) { return ::operator new (size, al); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
