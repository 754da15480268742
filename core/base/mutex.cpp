/*
 * Wraps a pthread mutex whose lock polls before it blocks; the initialised flag makes a repeated
 * Init or Destroy do nothing.
 */
#include "core/base/mutex.h"

#include "core/base/cpu_relax.h"

void Mutex::Init()
{
    if (initialised)
        return;
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    // The owning thread may lock again without deadlock, but each lock needs its own Unlock.
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&handle, &attributes);
    pthread_mutexattr_destroy(&attributes);
    initialised = true;
}

void Mutex::Lock()
{
    // A short hold often ends within these attempts, which spares the thread a sleep in the
    // kernel.
    for (int spin = 0; spin < SpinCount; ++spin) {
        if (pthread_mutex_trylock(&handle) == 0)
            return;
        CpuRelax();
    }
    pthread_mutex_lock(&handle);
}

bool Mutex::TryLock() { return pthread_mutex_trylock(&handle) == 0; }

void Mutex::Unlock() { pthread_mutex_unlock(&handle); }

void Mutex::Destroy()
{
    if (!initialised)
        return;
    pthread_mutex_destroy(&handle);
    initialised = false;
}
