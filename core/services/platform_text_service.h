#pragma once
// The platform text service and rate query that GUI scripts read and write: a record of three
// function slots. The defaults keep the text in the process (what the engine's own bindings last
// set, UTF-8) and answer a fixed rate of 500; no desktop clipboard is ever read. Tests and
// platforms fill the slots; an empty slot takes its default. Main thread.

#include <cstdint>
#include <string>
#include <string_view>

struct PlatformTextService {
    std::string (*getText)() = nullptr;
    void (*setText)(std::string_view utf8) = nullptr;
    uint32_t (*rate)() = nullptr;
};

namespace PlatformText {
constexpr uint32_t DefaultRate = 500;

// The installed slots, the empty ones filled with the defaults.
PlatformTextService Get();
void Install(const PlatformTextService& service);
// Back to the defaults, the in-process text emptied.
void Reset();
}  // namespace PlatformText
