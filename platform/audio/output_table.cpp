/*
 * Maps output types to their factories and holds the process-wide script and default type, along
 * with the name helpers the outputs use to fill driver records. The script pointer is borrowed:
 * nothing here copies or frees it.
 */
#include <cstring>
#include <iterator>

#include "platform/audio/audio_output.h"
#include "platform/audio/scripted_output.h"

namespace AudioEngine {

namespace {

OutputScript* currentScript = nullptr;
OutputType defaultType = OutputType::AutoDetect;

using CreateFunction = Output* (*)();
// Indexed by OutputType; AutoDetect is resolved by the system, so it has no output of its own.
constexpr CreateFunction OutputTable[] = {nullptr, &CreateDeviceOutput, &CreateNoSoundOutput, &CreateMemoryOutput,
                                          &CreateScriptedOutput};
// Catches a missing or extra entry, but not two entries in the wrong order.
static_assert(std::size(OutputTable) == static_cast<size_t>(OutputType::Scripted) + 1,
              "one entry per output type");

// FNV-1a over the name from a given basis.
uint64_t HashName(const char* name, uint64_t basis)
{
    uint64_t hash = basis;
    for (const char* at = name; *at != 0; ++at) {
        // The cast keeps bytes above 127 from being sign-extended into the upper bits where char
        // is signed.
        hash ^= static_cast<uint8_t>(*at);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

}  // namespace

Output* CreateOutput(OutputType type)
{
    const auto index = static_cast<size_t>(type);
    if (index >= std::size(OutputTable) || OutputTable[index] == nullptr)
        return nullptr;
    return OutputTable[index]();
}

AudioGuid GuidOfName(const char* name)
{
    // Two passes from different bases give the 128 bits, so the guid depends on the name alone.
    const uint64_t low = HashName(name, 0xcbf29ce484222325ull);
    const uint64_t high = HashName(name, 0x84222325cbf29ce4ull);
    AudioGuid guid;
    guid.words[0] = static_cast<uint32_t>(low);
    guid.words[1] = static_cast<uint32_t>(low >> 32);
    guid.words[2] = static_cast<uint32_t>(high);
    guid.words[3] = static_cast<uint32_t>(high >> 32);
    return guid;
}

void CopyName(char* target, const char* source, int32_t size)
{
    if (size <= 0)
        return;
    // Copies at most size - 1 characters and zero-fills the rest: with size 4, "Memory" becomes
    // "Mem" and its terminator.
    std::strncpy(target, source, static_cast<size_t>(size) - 1);
    target[size - 1] = 0;
}

void SetOutputScript(OutputScript* script) { currentScript = script; }
OutputScript* GetOutputScript() { return currentScript; }
void SetDefaultOutputType(OutputType type) { defaultType = type; }
OutputType GetDefaultOutputType() { return defaultType; }

}  // namespace AudioEngine
