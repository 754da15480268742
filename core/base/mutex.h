#pragma once
// Recursive lock that spins briefly before it blocks. Embedded in the object it guards.

#include <pthread.h>

class Mutex {
public:
    static constexpr int SpinCount = 200;

    Mutex() { Init(); }
    ~Mutex() { Destroy(); }
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Init();
    void Lock();
    bool TryLock();
    void Unlock();
    void Destroy();

private:
    pthread_mutex_t handle;
    bool initialised = false;
};

// Holds a Mutex for a scope.
class MutexLock {
public:
    explicit MutexLock(Mutex& mutex) : held(mutex) { held.Lock(); }
    ~MutexLock() { held.Unlock(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    Mutex& held;
};
