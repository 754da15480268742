/*
 * Mixes on a worker thread of its own and throws the samples away, keeping pace with the steady
 * clock. Start launches the worker, Run alternates between mixing a block and sleeping until that
 * block would have finished playing, and Stop wakes and joins it. The stopping flag is shared by
 * both threads under the mutex, and the condition variable cuts the sleep short.
 */
#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/audio_memory.h"
#include "platform/audio/audio_output.h"

namespace AudioEngine {

namespace {

// Runs the graph block by block at the real-time pace and drops the result, so channels,
// units and the mixing clock behave as on a device that nobody hears.
class NoSoundOutput : public Output {
public:
    ~NoSoundOutput() override { Stop(); }

    int32_t GetNumDrivers(int32_t* count) override
    {
        if (count == nullptr)
            return Result::InvalidParameter;
        *count = 1;
        return Result::Ok;
    }
    int32_t GetDriver(int32_t index, DriverRecord* record) override
    {
        if (index != 0 || record == nullptr)
            return Result::InvalidParameter;
        CopyName(record->name, "No sound", DriverNameSize);
        record->guid = GuidOfName(record->name);
        record->caps = DriverCaps::OutputMultichannel;
        record->speakerMode = SpeakerMode::SevenPointOne;
        record->sampleRate = 48000;
        return Result::Ok;
    }
    int32_t Start(const OutputFormat& format, OutputMixer& mixer) override
    {
        // A second Start first joins the running worker: assigning to a joinable std::thread would
        // terminate the program. It also means nobody else reads stopping when it is cleared.
        Stop();
        stopping = false;
        try {
            // The format is copied because the caller's reference may end with this call; the
            // mixer is held by reference and must live until Stop returns.
            worker = std::thread([this, format, &mixer] { Run(format, mixer); });
        } catch (...) {
            return Result::OutputFailed;
        }
        return Result::Ok;
    }
    void Stop() override
    {
        // Makes Stop repeatable, and harmless before any Start; the destructor relies on both.
        if (!worker.joinable())
            return;
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        worker.join();
    }

private:
    void Run(OutputFormat format, OutputMixer& mixer)
    {
        // Signals are the main thread's: this thread never takes one meant for the program.
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, nullptr);
        std::vector<float, LayerAllocator<float>> block(static_cast<size_t>(format.blockLength) *
                                                        static_cast<size_t>(format.channels));
        const auto start = std::chrono::steady_clock::now();
        uint64_t mixed = 0;
        std::unique_lock<std::mutex> lock(mutex);
        while (!stopping) {
            // The lock is dropped while mixing so that Stop can set the flag meanwhile; Stop then
            // waits for at most the block in progress.
            lock.unlock();
            mixer.MixBlock(block.data(), format.blockLength);
            lock.lock();
            mixed += format.blockLength;
            // Due times come from the total frame count, so rounding does not add up: at 48000 Hz,
            // three blocks of 1024 are due at 64000 microseconds, not 3 x 21333. After a slow
            // block the due time is already past, the wait returns at once and the loop catches
            // up.
            const auto due = start + std::chrono::microseconds(mixed * 1000000 / uint64_t(format.sampleRate));
            wake.wait_until(lock, due, [this] { return stopping; });
        }
    }

    std::thread worker;
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
};

}  // namespace

Output* CreateNoSoundOutput() { return LayerNew<NoSoundOutput>(); }

}  // namespace AudioEngine
