#pragma once
// Runs one request on several threads attached to the script runtime, released together once
// all are attached, so that the first requests of an object race; answers each thread's result.

#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

#include "scripting/script_api.h"

template <typename Request>
std::vector<ScriptObjectPtr> RaceOnAttachedThreads(int threadCount, Request request)
{
    std::vector<ScriptObjectPtr> results(static_cast<size_t>(threadCount), nullptr);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < threadCount; ++i) {
        threads.emplace_back([&, i] {
            ScriptThreadPtr attached = ScriptApi::AttachThread(ScriptApi::GetDomain());
            ++ready;
            while (ready.load() < threadCount) {
            }
            results[static_cast<size_t>(i)] = request();
            ScriptApi::DetachThread(attached);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    return results;
}
