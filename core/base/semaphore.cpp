#include "core/base/semaphore.h"

#include <cerrno>
#include <climits>

static_assert(SEM_VALUE_MAX == static_cast<int>(Semaphore::MaximumCount));

Semaphore::Semaphore() { sem_init(&handle, 0, 0); }

Semaphore::~Semaphore() { sem_destroy(&handle); }

void Semaphore::Release() { sem_post(&handle); }

void WaitForEventAlertable(Semaphore& semaphore)
{
    // sem_wait fails only when interrupted (EINTR) or for a handle that is no semaphore
    // (EINVAL); the first waits again, the second cannot ever be signalled.
    while (sem_wait(semaphore.Handle()) != 0) {
        if (errno != EINTR)
            return;
    }
}
