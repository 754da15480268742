#pragma once
// ParticlesInterface: what the rest of the engine asks of the particle module, through the
// particles slot of core/services/module_interface_slots.h. An empty slot means no particle
// module: nothing waits for particle jobs.
//
// Threads: main thread.

class ParticlesInterface {
public:
    virtual ~ParticlesInterface() = default;

    // Completes the pending particle update jobs (and their main-thread post-updates) before
    // the caller reads or writes particle data.
    virtual void SyncForRead() = 0;
};
