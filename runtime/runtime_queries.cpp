/*
 * Answers small independent questions from constants, a bounds-checked name table and the audio
 * module's interface. The only state kept here is one atomic integer, which makes its query
 * callable from several threads at once.
 */
#include "runtime/runtime_queries.h"

#include <atomic>
#include <iterator>

#include "core/services/module_interface_slots.h"

namespace {

constexpr int32_t PlatformValueUnset = -1;
constexpr int32_t PlatformValue = 2;

// The platform layer's enumeration as the system-information report names it: the value
// itself, since this shell has no other name for the platforms it does not run on.
constexpr const char* PlatformEnumNames[PlatformEnumNameCount] = {
    "Platform00", "Platform01", "Platform02", "Platform03", "Platform04", "Platform05", "Platform06", "Platform07",
    "Platform08", "Platform09", "Platform10", "Platform11", "Platform12", "Platform13", "Platform14", "Platform15",
    "Platform16", "Platform17", "Platform18", "Platform19", "Platform20", "Platform21", "Platform22", "Platform23",
    "Platform24", "Platform25", "Platform26", "Platform27", "Platform28", "Platform29", "Platform30", "Platform31",
    "Platform32", "Platform33", "Platform34", "Platform35", "Platform36", "Platform37", "Platform38", "Platform39",
};

static_assert(std::size(PlatformEnumNames) == PlatformEnumNameCount);

}  // namespace

int32_t GetCachedPlatformValue()
{
    static std::atomic<int32_t> value{PlatformValueUnset};
    int32_t expected = PlatformValueUnset;
    // The exchange replaces only -1, so the first caller stores 2 and later exchanges fail and
    // change nothing; the load then reads 2 in either case. Relaxed order is enough because no
    // other data is published through this value.
    value.compare_exchange_strong(expected, PlatformValue, std::memory_order_relaxed);
    return value.load(std::memory_order_relaxed);
}

bool IsSplashKindInRange(int32_t kind) { return kind >= 3 && kind <= 5; }

bool QueryAudioInterfaceFlag()
{
    AudioModuleInterface* audio = GetAudioModuleInterface();
    return audio != nullptr && audio->QueryScriptFlag();
}

CoreString GetPlatformEnumName(int32_t value)
{
    // The check keeps the index inside the table: 39 gives "Platform39", while -1 and 40 give an
    // empty string.
    if (value < 0 || value >= PlatformEnumNameCount)
        return CoreString();
    return CoreString(PlatformEnumNames[value]);
}

CoreString GetFixedPlatformText() { return CoreString("Linux x86-64"); }
