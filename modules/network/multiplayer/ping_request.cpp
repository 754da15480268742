#include "modules/network/multiplayer/ping_request.h"

#include <arpa/inet.h>

#include <vector>

#include "core/log/report.h"
#include "modules/network/multiplayer/echo_layer.h"

void PingRequest::AddReference()
{
    std::lock_guard<std::mutex> hold(lock);
    references.fetch_add(1);
}

void PingRequest::Release()
{
    if (references.fetch_sub(1) == 1)
        delete this;
}

int32_t PingRequest::Time()
{
    std::lock_guard<std::mutex> hold(lock);
    return time;
}

void PingRequest::SetTime(int32_t milliseconds)
{
    std::lock_guard<std::mutex> hold(lock);
    time = milliseconds;
}

bool PingRequest::Done()
{
    std::lock_guard<std::mutex> hold(lock);
    return done;
}

void PingRequest::SetDone(bool value)
{
    std::lock_guard<std::mutex> hold(lock);
    done = value;
}

std::string PingRequest::Address()
{
    std::lock_guard<std::mutex> hold(lock);
    return address;
}

void PingRequest::Reset()
{
    std::lock_guard<std::mutex> hold(lock);
    time = -1;
    done = false;
}

void PingRequest::SetReply(int32_t milliseconds)
{
    std::lock_guard<std::mutex> hold(lock);
    done = true;
    time = milliseconds;
}

void PingWorker(PingRequest* request)
{
    request->Reset();
    EchoLayer& layer = ProcessEchoLayer();
    in_addr target{};
    const std::string address = request->Address();
    if (!layer.Available()) {
        LogInfo("No ICMP socket could be opened: the ping of %s is not sent", address.c_str());
    } else if (inet_pton(AF_INET, address.c_str(), &target) != 1) {
        LogInfo("The ping target '%s' is not an IPv4 address", address.c_str());
    } else {
        const std::vector<uint8_t> payload(PingRequest::PayloadBytes, PingRequest::PayloadByte);
        uint32_t replyMs = 0;
        if (layer.Echo(ntohl(target.s_addr), payload.data(), payload.size(), PingRequest::TimeoutMs, replyMs)) {
            request->SetReply(static_cast<int32_t>(replyMs));
        } else {
            LogInfo("The ping of %s got no reply", address.c_str());
        }
    }
    request->Release();
}
