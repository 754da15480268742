#pragma once
// Streams of the crunch layer's test container, written by the tests: the header, then the
// DXT blocks of every level, the faces of a level in order. Block bytes are filled with a
// pattern that names the face and level, so a decompressed buffer shows where each went.

#include <cstdint>
#include <vector>

#include "platform/crunch/crunch_layer.h"

struct CrunchTestContainer {
    uint32_t magic = Crunch::ContainerMagic;
    uint32_t format = 2;
    uint32_t width = 4;
    uint32_t height = 4;
    uint32_t levels = 1;
    uint32_t faces = 1;

    // The byte every block of (face, level) holds, unless blocks are given.
    static uint8_t Pattern(uint32_t face, uint32_t level) { return uint8_t(16 * face + level + 1); }

    std::vector<uint8_t> Build(const std::vector<uint8_t>* blocks = nullptr) const
    {
        std::vector<uint8_t> out;
        for (uint32_t word : {magic, format, width, height, levels, faces})
            for (int shift = 0; shift < 32; shift += 8)
                out.push_back(uint8_t(word >> shift));
        if (blocks != nullptr) {
            out.insert(out.end(), blocks->begin(), blocks->end());
            return out;
        }
        for (uint32_t level = 0; level < levels; ++level)
            for (uint32_t face = 0; face < faces; ++face)
                for (size_t i = 0; i < Crunch::ContainerLevelBytes(format, width, height, level); ++i)
                    out.push_back(Pattern(face, level));
        return out;
    }
};
