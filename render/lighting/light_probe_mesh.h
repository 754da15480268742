#pragma once
// LightProbeMesh: the probe positions of the baked light probes, the tetrahedral mesh over them
// with its open outer cells, and the named probe sets that group runs of probes.
//
// A tetrahedron with vertex3 >= 0 is an inner cell of four probes; a negative vertex3 marks an
// outer cell over the hull triangle vertex0..vertex2 that extends outwards along the probes'
// hull rays (-1: the cubic form of its placement polynomial, any other negative value the
// quadratic form). Neighbour i shares the face opposite vertex i; an outer cell's neighbour3
// is the inner cell behind its triangle.
//
// Stored records are plain 4-byte words in stream order (the matrix is held row by row so that
// the memory order is the stored order); probe set hashes keep their byte order in every read.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "core/hash/hash128.h"
#include "core/transfer/field_list.h"
#include "core/transfer/value_transfers.h"
#include "math/vector3.h"

struct LightProbeTetrahedron {
    static constexpr const char* TypeName = "Tetrahedron";
    static constexpr int32_t Version = 0;
    static constexpr uint32_t MinimumStreamSize = 80;
    static constexpr const char* const MatrixNames[12] = {"e00", "e01", "e02", "e03", "e10", "e11",
                                                          "e12", "e13", "e20", "e21", "e22", "e23"};

    int32_t vertices[4] = {};
    int32_t neighbours[4] = {};
    // Element (row r, column c) at r * 4 + c. Inner cell: columns 0 to 2 map position - vertex3
    // to the first three weights. Outer cell: row i . (position, 1) is coefficient i of the
    // polynomial that places the position on the extruded triangle.
    float matrix[12] = {};

    float Element(int32_t row, int32_t column) const { return matrix[row * 4 + column]; }

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Int32("vertex0", vertices[0]);
        visitor.Int32("vertex1", vertices[1]);
        visitor.Int32("vertex2", vertices[2]);
        visitor.Int32("vertex3", vertices[3]);
        visitor.Int32("neighbour0", neighbours[0]);
        visitor.Int32("neighbour1", neighbours[1]);
        visitor.Int32("neighbour2", neighbours[2]);
        visitor.Int32("neighbour3", neighbours[3]);
        for (int32_t index = 0; index < 12; ++index)
            visitor.Float(MatrixNames[index], matrix[index]);
    }
};
static_assert(sizeof(LightProbeTetrahedron) == LightProbeTetrahedron::MinimumStreamSize);

// A named run of probes: offset and size index the positions and the coefficients.
struct ProbeSetRecord {
    static constexpr const char* TypeName = "ProbeSetIndex";
    static constexpr int32_t Version = 0;
    static constexpr uint32_t MinimumStreamSize = 24;

    Hash128 hash;
    int32_t offset = 0;
    int32_t size = 0;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Value("m_Hash", hash, FieldList::ValueForm<Hash128Value>{});
        visitor.Int32("offset", offset);
        visitor.Int32("size", size);
    }
};

// One entry of the set index map, sorted by key in Hash128 order.
struct ProbeSetIndexEntry {
    static constexpr const char* TypeName = "pair";
    static constexpr int32_t Version = 0;
    static constexpr uint32_t MinimumStreamSize = 20;

    Hash128 key;
    int32_t index = 0;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Value("first", key, FieldList::ValueForm<Hash128Value>{});
        visitor.Int32("second", index);
    }
};

struct LightProbeMesh {
    DynamicArray<LightProbeTetrahedron> tetrahedra;
    // Indexed by probe: the outward direction of a hull probe.
    DynamicArray<Vector3f> hullRays;
    DynamicArray<ProbeSetRecord> probeSets;
    DynamicArray<Vector3f> positions;
    DynamicArray<ProbeSetIndexEntry> setIndexMap;

    LightProbeMesh(MemoryLabel arrayLabel, MemoryLabel setLabel)
        : tetrahedra(arrayLabel), hullRays(arrayLabel), probeSets(setLabel), positions(setLabel), setIndexMap(setLabel)
    {
    }

    int32_t ProbeCount() const { return int32_t(positions.Size()); }

    // The cell holding position, walked from index (the caller's remembered cell; -1 or any
    // index out of range starts at cell 0). Writes the four weights and, for an outer cell, the
    // extrusion parameter t. A walk that finds no containing cell within one step per cell
    // (a cycle in crafted data) leaves index -1 with the last cell's weights; a walk that
    // oscillates between two cells keeps the last one. Nothing is written without cells.
    void FindTetrahedron(const Vector3f& position, int32_t& index, float (&weights)[4], float& t) const;
};
