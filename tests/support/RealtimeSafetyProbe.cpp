/*
 * Counts heap allocations, lock acquisitions and blocking waits on each thread while a
 * RealtimeSafetyProbe lives there. Probes raise a thread-local depth, and every counting hook
 * checks that depth, so work done outside a probe or on another thread is never tallied.
 * Allocations reach the tally through the sanitizer's malloc hooks in sanitized builds, or
 * otherwise through interposed malloc-family functions that forward to glibc's __libc_ entry
 * points. The pthread, semaphore and sleep functions below resolve their next definition once,
 * count, and then forward the call unchanged.
 */
#include "tests/support/RealtimeSafetyProbe.h"

#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define TEMBRA_SANITIZED_BUILD 1
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, size_t),
                                                          void (*) (const volatile void*));
#else
 #define TEMBRA_SANITIZED_BUILD 0
#endif

namespace
{
    // Nesting depth of live probes on this thread; hooks count only while it is above zero.
    thread_local int probeDepth = 0;
    // Reset only when the outermost probe starts, so a nested probe reads the outer probe's
    // running tally.
    thread_local RealtimeSafetyProbe::Counts threadCounts;

    inline bool probing() noexcept { return probeDepth > 0; }
    // Keeps the largest request seen: after malloc(16) and then malloc(4096), largestAllocation is
    // 4096.
    inline void countAllocation (size_t size) noexcept
    {
        if (probing())
        {
            ++threadCounts.allocations;
            threadCounts.largestAllocation = std::max (threadCounts.largestAllocation, size);
        }
    }

    // Freeing null is not counted, so free(nullptr) and deleting a null pointer leave
    // deallocations unchanged.
    inline void countDeallocation (const volatile void* p) noexcept { if (probing() && p != nullptr) ++threadCounts.deallocations; }
    inline void countLock() noexcept { if (probing()) ++threadCounts.locks; }
    inline void countWait() noexcept { if (probing()) ++threadCounts.waits; }

    // Resolved lazily without a guarded static: the first call may come from another static
    // constructor, and a guard could itself take a lock.
    template <typename Fn>
    Fn nextSymbol (std::atomic<void*>& slot, const char* name, const char* version = nullptr) noexcept
    {
        auto* symbol = slot.load (std::memory_order_acquire);

        if (symbol == nullptr)
        {
            // With a version, dlvsym asks for that exact symbol version instead of the one dlsym
            // would choose; RTLD_NEXT skips this file's own definition, so the call does not come
            // back here.
            symbol = version != nullptr ? dlvsym (RTLD_NEXT, name, version) : dlsym (RTLD_NEXT, name);
            slot.store (symbol, std::memory_order_release);
        }

        return reinterpret_cast<Fn> (symbol);
    }
}

RealtimeSafetyProbe::RealtimeSafetyProbe()
{
    // Only the first probe on a thread zeroes the counts; a nested probe keeps what the outer one
    // has gathered.
    if (probeDepth++ == 0)
        threadCounts = {};
}

// The counts are left as they are; the next outermost probe on this thread clears them.
RealtimeSafetyProbe::~RealtimeSafetyProbe() { --probeDepth; }

// Reads the calling thread's tally, so it must be called on the thread that made the probe.
RealtimeSafetyProbe::Counts RealtimeSafetyProbe::counts() const noexcept { return threadCounts; }

//==============================================================================
// The allocator. A sanitizer owns malloc, so there its hooks count; otherwise malloc is interposed.
#if TEMBRA_SANITIZED_BUILD
namespace
{
    void mallocHook (const volatile void*, size_t size) { countAllocation (size); }
    void freeHook (const volatile void* p) { countDeallocation (p); }

    // Installed during static initialisation; a nonzero result is taken to mean the hooks are in
    // place.
    const bool hooksInstalled = __sanitizer_install_malloc_and_free_hooks (mallocHook, freeHook) != 0;
}

bool RealtimeSafetyProbe::canCountMallocs() noexcept { return hooksInstalled; }

#else
// These definitions take precedence over libc's; each counts the request and forwards to the
// matching __libc_ function, so it never re-enters itself.
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);

    void* malloc (size_t size) { countAllocation (size); return __libc_malloc (size); }
    // The byte size is n times size: calloc (4, 256) records an allocation of 1024 bytes.
    void* calloc (size_t n, size_t size) { countAllocation (n * size); return __libc_calloc (n, size); }
    // Counted as one allocation of the new size; the block it replaces is not counted as a
    // deallocation.
    void* realloc (void* p, size_t size) { countAllocation (size); return __libc_realloc (p, size); }
    void free (void* p) { countDeallocation (p); __libc_free (p); }

    // posix_memalign, aligned_alloc and memalign all forward to __libc_memalign after counting.
    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        countAllocation (size);
        *result = __libc_memalign (alignment, size);
        return *result != nullptr ? 0 : 12 /* ENOMEM */;
    }

    void* aligned_alloc (size_t alignment, size_t size) { countAllocation (size); return __libc_memalign (alignment, size); }
    void* memalign (size_t alignment, size_t size) { countAllocation (size); return __libc_memalign (alignment, size); }
}

bool RealtimeSafetyProbe::canCountMallocs() noexcept { return true; }
#endif

//==============================================================================
// operator new and delete go through malloc in every build, but count them here too so a build whose
// standard library allocates elsewhere is still caught.
#if ! TEMBRA_SANITIZED_BUILD
void* operator new (size_t size)
{
    // A zero-size request becomes one byte so that new still returns a distinct non-null pointer;
    // it is recorded as a 1-byte allocation.
    if (auto* p = malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

// Every form below goes through the interposed malloc or free, so each call is counted exactly
// once.
void* operator new[] (size_t size) { return operator new (size); }
void* operator new (size_t size, const std::nothrow_t&) noexcept { return malloc (size == 0 ? 1 : size); }
void* operator new[] (size_t size, const std::nothrow_t&) noexcept { return malloc (size == 0 ? 1 : size); }
void operator delete (void* p) noexcept { free (p); }
void operator delete[] (void* p) noexcept { free (p); }
// The sized forms ignore the size and count just like the unsized ones.
void operator delete (void* p, size_t) noexcept { free (p); }
void operator delete[] (void* p, size_t) noexcept { free (p); }
#endif

//==============================================================================
// Locks and waits: counted, then forwarded to the next definition (libc, or a sanitizer's interceptor).
extern "C"
{
    // Each function caches its own next definition. The count comes before the call, so a lock
    // that blocks is still tallied.
    int pthread_mutex_lock (pthread_mutex_t* m)
    {
        static std::atomic<void*> next_ { nullptr };
        const auto next = nextSymbol<int (*) (pthread_mutex_t*)> (next_, "pthread_mutex_lock");
        countLock();
        return next (m);
    }

    // Counted whether or not the lock is actually taken.
    int pthread_mutex_trylock (pthread_mutex_t* m)
    {
        static std::atomic<void*> next_ { nullptr };
        const auto next = nextSymbol<int (*) (pthread_mutex_t*)> (next_, "pthread_mutex_trylock");
        countLock();
        return next (m);
    }

    int pthread_rwlock_rdlock (pthread_rwlock_t* l)
    {
        static std::atomic<void*> next_ { nullptr };
        const auto next = nextSymbol<int (*) (pthread_rwlock_t*)> (next_, "pthread_rwlock_rdlock");
        countLock();
        return next (l);
    }

    int pthread_rwlock_wrlock (pthread_rwlock_t* l)
    {
        static std::atomic<void*> next_ { nullptr };
        const auto next = nextSymbol<int (*) (pthread_rwlock_t*)> (next_, "pthread_rwlock_wrlock");
        countLock();
        return next (l);
    }

    int pthread_spin_lock (pthread_spinlock_t* l)
    {
        static std::atomic<void*> next_ { nullptr };
        const auto next = nextSymbol<int (*) (pthread_spinlock_t*)> (next_, "pthread_spin_lock");
        countLock();
        return next (l);
    }

    // Waits are tallied apart from locks so that tests can tell blocking waits from lock
    // acquisitions.
    int sem_wait (sem_t* s)
    {
        static std::atomic<void*> next_ { nullptr };
        const auto next = nextSymbol<int (*) (sem_t*)> (next_, "sem_wait");
        countWait();
        return next (s);
    }

    int pthread_cond_wait (pthread_cond_t* c, pthread_mutex_t* m)
    {
        static std::atomic<void*> next_ { nullptr };
        const auto next = nextSymbol<int (*) (pthread_cond_t*, pthread_mutex_t*)> (next_, "pthread_cond_wait", "GLIBC_2.3.2");
        countWait();
        return next (c, m);
    }

    int pthread_cond_timedwait (pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t)
    {
        static std::atomic<void*> next_ { nullptr };
        const auto next = nextSymbol<int (*) (pthread_cond_t*, pthread_mutex_t*, const struct timespec*)> (next_, "pthread_cond_timedwait", "GLIBC_2.3.2");
        countWait();
        return next (c, m, t);
    }

    // Sleeps count as waits; the test expects std::this_thread::sleep_for to reach this function
    // or clock_nanosleep.
    int nanosleep (const struct timespec* request, struct timespec* remaining)
    {
        static std::atomic<void*> next_ { nullptr };
        const auto next = nextSymbol<int (*) (const struct timespec*, struct timespec*)> (next_, "nanosleep");
        countWait();
        return next (request, remaining);
    }

    int clock_nanosleep (clockid_t clock, int flags, const struct timespec* request, struct timespec* remaining)
    {
        static std::atomic<void*> next_ { nullptr };
        const auto next = nextSymbol<int (*) (clockid_t, int, const struct timespec*, struct timespec*)> (next_, "clock_nanosleep");
        countWait();
        return next (clock, flags, request, remaining);
    }
}
