#include "modules/audio/bindings/audio_bindings.h"

#include <initializer_list>
#include <vector>

namespace AudioBindings {

std::span<const NativeCallBinding> MainEntries()
{
    // The main group is one table made of its parts, in their order, with one end mark.
    static const std::vector<NativeCallBinding> table = [] {
        std::vector<NativeCallBinding> entries;
        for (auto part : {SettingsEntries(), ClipEntries(), SourceEntries(), ReverbZoneEntries(), FilterEntries()})
            for (const NativeCallBinding& entry : part) {
                if (entry.Name() == nullptr)
                    break;
                entries.push_back(entry);
            }
        entries.push_back(NativeCallBinding::EndMark());
        return entries;
    }();
    return table;
}

uint32_t RegisterAll()
{
    uint32_t registered = 0;
    for (auto table : {MainEntries(), MixerEntries(), SnapshotEntries(), GroupEntries(), MovieEntries(), CaptureEntries()})
        registered += RegisterNativeCallTable(table);
    return registered;
}

}  // namespace AudioBindings
