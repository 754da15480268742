/*
 * Turns a short description of a mixer into the byte stream that MixerAsset reads, so tests build
 * mixers through the real loading path. A test fills a MixerLayout, ReadMixer has Bytes write it
 * out and passes the result to the asset's TransferRead, and LayoutGroupGuid repeats the guid rule
 * for tests that must name a group. The stream carries no field names, so the order of writes in
 * Bytes has to match the asset's read order exactly. Groups, effects and slots refer to each other
 * by position, and nothing here checks those indices.
 */
#pragma once
// Mixers for the runtime tests, laid out as their stored form and read through the asset's own
// stream read: a layout of groups, effects and snapshots becomes the bytes of a MixerAsset.

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "core/hash/crc32.h"
#include "modules/audio/mixer/mixer_asset.h"
#include "tests/serialize/stream_transfer_test_support.h"

struct MixerLayout {
    struct Group {
        std::string name;
        int32_t parent = -1;
        uint32_t volumeSlot = 0;
        uint32_t pitchSlot = 0;
        uint8_t mute = 0;
        uint8_t solo = 0;
        uint8_t bypassEffects = 0;
    };
    struct Effect {
        int32_t type = -1;
        uint32_t group = 0;
        // A position in effects; MixerNoIndex means that there is no target. The wet slot uses the
        // same marker.
        uint32_t sendTarget = MixerNoIndex;
        uint32_t wetSlot = MixerNoIndex;
        uint32_t linked = MixerNoIndex;
        uint8_t bypass = 0;
        std::vector<uint32_t> parameterSlots;
    };
    struct Snapshot {
        std::string name;
        // Indexed by slot, so it must reach the highest slot that a group, effect or exposed
        // parameter names.
        std::vector<float> values;
        std::vector<std::pair<uint32_t, uint32_t>> overrides;  // (transition type, slot)
    };
    struct Exposed {
        std::string name;
        uint32_t slot = 0;
    };

    std::vector<Group> groups;
    std::vector<Effect> effects;
    std::vector<Snapshot> snapshots;
    std::vector<Exposed> exposed;
    std::vector<std::string> pluginNames;  // effect type 1000 + i names pluginNames[i]
    uint32_t sideChainBuffers = 0;
    float suspendThreshold = -80.0f;
    uint8_t suspendEnabled = 1;

    std::vector<uint8_t> Bytes(const char* mixerName) const
    {
        std::vector<uint8_t> b;
        // Copies the value in the machine's own byte order. Every 32-bit field goes through here,
        // signed ones by cast and floats by bit_cast.
        auto u32 = [&b](uint32_t v) {
            const size_t at = b.size();
            b.resize(at + 4);
            std::memcpy(b.data() + at, &v, 4);
        };
        // Pads to a multiple of four counted from the start of the stream, so it is needed after
        // each run of single bytes.
        auto align = [&b] {
            while (b.size() % 4 != 0)
                b.push_back(0);
        };
        // The length leaves out the padding: "Mix" becomes the length 3, three characters and one
        // zero byte, eight bytes in all.
        auto text = [&](const std::string& t) {
            u32(uint32_t(t.size()));
            b.insert(b.end(), t.begin(), t.end());
            align();
        };
        // The kind (1 group, 2 effect, 3 snapshot) keeps guids of equal index apart.
        // LayoutGroupGuid must follow the same pattern.
        auto guid = [&](uint32_t kind, uint32_t index) {
            u32(kind), u32(index + 1), u32(0x5EED), u32(0);
        };
        text(mixerName);
        // Two empty references of 12 bytes each.
        b.insert(b.end(), 24, 0);  // output and master group
        u32(0);                    // snapshot list
        b.insert(b.end(), 12, 0);  // start snapshot
        u32(std::bit_cast<uint32_t>(suspendThreshold));
        b.push_back(suspendEnabled), align();
        u32(0);  // update mode
        u32(uint32_t(groups.size()));
        for (const Group& g : groups) {
            u32(uint32_t(g.parent)), u32(g.volumeSlot), u32(g.pitchSlot);
            // Three flag bytes, which align fills up to four.
            b.push_back(g.mute), b.push_back(g.solo), b.push_back(g.bypassEffects), align();
        }
        // The guids form an array of their own with its own count; entry i belongs to group i.
        u32(uint32_t(groups.size()));
        for (uint32_t i = 0; i < groups.size(); ++i)
            guid(1, i);
        u32(uint32_t(effects.size()));
        for (const Effect& e : effects) {
            u32(uint32_t(e.type)), u32(e.group), u32(e.sendTarget), u32(e.wetSlot), u32(e.linked);
            b.push_back(e.bypass), align();
            u32(uint32_t(e.parameterSlots.size()));
            for (uint32_t slot : e.parameterSlots)
                u32(slot);
        }
        u32(uint32_t(effects.size()));
        for (uint32_t i = 0; i < effects.size(); ++i)
            guid(2, i);
        u32(sideChainBuffers);
        u32(uint32_t(snapshots.size()));
        for (const Snapshot& s : snapshots) {
            // Only the checksum of the name is stored, so a snapshot object is matched by the same
            // checksum of its own name.
            u32(Crc32OfCString(s.name.c_str()));
            u32(uint32_t(s.values.size()));
            for (float v : s.values)
                u32(std::bit_cast<uint32_t>(v));
            // The pairs are split into two arrays of equal length, first all transition types and
            // then all slots.
            u32(uint32_t(s.overrides.size()));
            for (const auto& o : s.overrides)
                u32(o.first);
            u32(uint32_t(s.overrides.size()));
            for (const auto& o : s.overrides)
                u32(o.second);
        }
        u32(uint32_t(snapshots.size()));
        for (uint32_t i = 0; i < snapshots.size(); ++i)
            guid(3, i);
        std::string names;
        // Each name ends with a zero byte: "Master" and "Music" take 7 + 6 = 13 bytes, padded to
        // 16.
        for (const Group& g : groups)
            names += g.name + '\0';
        u32(uint32_t(names.size()));
        b.insert(b.end(), names.begin(), names.end());
        align();
        u32(0);  // second name table
        std::string plugins;
        // The order matters, because effect type 1000 + i counts through these names.
        for (const std::string& p : pluginNames)
            plugins += p + '\0';
        u32(uint32_t(plugins.size()));
        b.insert(b.end(), plugins.begin(), plugins.end());
        align();
        u32(uint32_t(exposed.size()));
        for (const Exposed& e : exposed)
            u32(Crc32OfCString(e.name.c_str()));
        u32(uint32_t(exposed.size()));
        for (const Exposed& e : exposed)
            u32(e.slot);
        align();
        return b;
    }
};

// The Guid that MixerLayout gives group i.
inline Guid LayoutGroupGuid(uint32_t index) { return Guid{{1, index + 1, 0x5EED, 0}}; }

inline void ReadMixer(MixerAsset& mixer, const MixerLayout& layout, const char* name = "Mix")
{
    const std::vector<uint8_t> bytes = layout.Bytes(name);
    BoundReader reader(bytes);
    mixer.TransferRead(reader.transfer);
    EXPECT_FALSE(reader.transfer.Failed());
    // Reading to exactly the last byte shows that writer and reader agree on the layout. A field
    // added on one side only would leave bytes over or run past the end.
    EXPECT_EQ(reader.End(), bytes.size());
}
