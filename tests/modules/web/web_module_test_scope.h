#pragma once
// What the web module's request tests share: the module initialised and its job queue made for
// one test (and undone at its end when the test did it), and a request sent and waited for while
// the test thread runs the main thread's jobs.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/threads/job_queue.h"
#include "modules/web/download_handler.h"
#include "modules/web/http_request.h"
#include "modules/web/http_request_operation.h"
#include "modules/web/web_module.h"
#include "tests/modules/web/http_test_server.h"

class WebModuleTestScope {
public:
    void Start()
    {
        HttpTest::ClearProxyVariables();
        if (!WebModule::IsInitialised()) {
            WebModule::Initialise();
            initialisedHere = true;
        }
        queueMadeHere = WebModule::Queue() == nullptr;
        WebModule::CreateJobQueue();
    }
    void Stop()
    {
        // The queue shares the process-wide job records, which a later test's main job queue
        // may free: it goes with the test that made it.
        if (queueMadeHere)
            WebModule::DestroyJobQueue();
        if (initialisedHere)
            WebModule::Shutdown();
        queueMadeHere = initialisedHere = false;
    }

    // Waits until the operation's completion ran (at most 20 seconds), running the main
    // thread's jobs meanwhile.
    static bool WaitFor(HttpRequestOperation* operation)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            if (JobQueue* main = JobQueue::Get())
                while (main->RunOneMainThreadJob()) {
                }
            if (operation->IsDone() && operation->Request()->IsDone())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // A GET of url into the handler, waited for; the request's result (-100 when it never
    // completed). The handler keeps the caller's reference.
    static int32_t Fetch(const std::string& url, DownloadHandler* handler)
    {
        HttpRequest* request = HttpRequest::Create();
        request->SetUrl(url.c_str());
        request->SetDownloadHandler(handler);
        HttpRequestOperation* operation = request->Send();
        const bool completed = operation != nullptr && WaitFor(operation);
        const int32_t result = completed ? request->Result() : -100;
        if (operation != nullptr)
            operation->Release();
        request->Release();
        return result;
    }

private:
    bool initialisedHere = false;
    bool queueMadeHere = false;
};
