/*
 * Moves interleaved vertices by per-vertex bone matrices. SkinVertices picks a kernel from the
 * job's channels and influence count, and RunSkinKernel runs it directly on all vertices but the
 * last, which goes through stack buffers. Each kernel is an instance of Skin, which chooses a
 * SkinRun by how the channels are packed; SkinRun builds a matrix with VertexMatrix and applies it
 * to each channel. The single-vertex functions at the end share VertexMatrix but test the bone
 * indices first, which the kernels do not.
 */
#include "graphics/mesh/skin_kernels.h"

#include <cstring>
#include <emmintrin.h>
#include <xmmintrin.h>

#include "core/log/report.h"
#include "graphics/mesh/skin_job.h"

namespace {

constexpr int32_t PrefetchDistance = 256;  // bytes ahead of the source vertex
constexpr int32_t ChannelBytes = 16;       // every channel is read and written as four floats

// ---- One blended matrix ---------------------------------------------------------------------

struct Columns {
    // A matrix held in four registers; c3 is the translation, which only positions add.
    __m128 c0, c1, c2, c3;
};

inline Columns LoadColumns(const Matrix4x4f& m)
{
    return {_mm_loadu_ps(m.data + 0), _mm_loadu_ps(m.data + 4), _mm_loadu_ps(m.data + 8), _mm_loadu_ps(m.data + 12)};
}

// Every lane of v set to its lane Lane, in one instruction that needs no copy of v first.
template <int Lane>
inline __m128 Broadcast(__m128 v)
{
    // The casts relabel the bits without converting them, so the integer shuffle moves floats
    // unchanged.
    return _mm_castsi128_ps(_mm_shuffle_epi32(_mm_castps_si128(v), _MM_SHUFFLE(Lane, Lane, Lane, Lane)));
}

// Translation is weighted like the other columns and nothing divides by the weight total. Weights
// 0.5 and 0.25 on x translations 4 and 8 give 2 + 2 = 4, though the weights add up to 0.75.
inline void AddWeighted(Columns& sum, const Matrix4x4f& m, __m128 w)
{
    sum.c0 = _mm_add_ps(sum.c0, _mm_mul_ps(_mm_loadu_ps(m.data + 0), w));
    sum.c1 = _mm_add_ps(sum.c1, _mm_mul_ps(_mm_loadu_ps(m.data + 4), w));
    sum.c2 = _mm_add_ps(sum.c2, _mm_mul_ps(_mm_loadu_ps(m.data + 8), w));
    sum.c3 = _mm_add_ps(sum.c3, _mm_mul_ps(_mm_loadu_ps(m.data + 12), w));
}

// Starts a sum from its first bone, so no zeroed columns are needed.
inline Columns Scaled(const Matrix4x4f& m, __m128 w)
{
    return {_mm_mul_ps(_mm_loadu_ps(m.data + 0), w), _mm_mul_ps(_mm_loadu_ps(m.data + 4), w),
            _mm_mul_ps(_mm_loadu_ps(m.data + 8), w), _mm_mul_ps(_mm_loadu_ps(m.data + 12), w)};
}

// Bones must match the record type behind skin, since the pointer is cast without a test. The
// vertex number counts from the pointer given, so a caller wanting a later vertex may move the
// pointer instead.
template <int Bones>
inline Columns VertexMatrix(const Matrix4x4f* matrices, const void* skin, int32_t vertex)
{
    if constexpr (Bones == 1) {
        return LoadColumns(matrices[static_cast<const BoneWeights1*>(skin)[vertex].boneIndex]);
    } else if constexpr (Bones == 2) {
        const BoneWeights2& record = static_cast<const BoneWeights2*>(skin)[vertex];
        Columns sum = Scaled(matrices[record.boneIndex[0]], _mm_set1_ps(record.weight[0]));
        AddWeighted(sum, matrices[record.boneIndex[1]], _mm_set1_ps(record.weight[1]));
        return sum;
    } else {
        const BoneWeights4& record = static_cast<const BoneWeights4*>(skin)[vertex];
        // One load of the four weights, each spread by a shuffle.
        const __m128 weights = _mm_loadu_ps(record.weight);
        Columns sum = Scaled(matrices[record.boneIndex[0]], Broadcast<0>(weights));
        AddWeighted(sum, matrices[record.boneIndex[1]], Broadcast<1>(weights));
        AddWeighted(sum, matrices[record.boneIndex[2]], Broadcast<2>(weights));
        AddWeighted(sum, matrices[record.boneIndex[3]], Broadcast<3>(weights));
        return sum;
    }
}

// ---- One channel ----------------------------------------------------------------------------

// Lanes 0 to 2 set: the transformed part; lane 3 comes from the source.
inline __m128 XyzMask() { return _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1)); }

// With Keep, lane 3 of the source is written back as it was; without, the lane is left to a
// later channel of the same vertex, whose store covers it.
template <bool Translate, bool Keep>
inline void TransformChannel(const Columns& m, const uint8_t* in, uint8_t* out, __m128 mask)
{
    const __m128 v = _mm_loadu_ps(reinterpret_cast<const float*>(in));
    // The columns are scaled by x, y and z and added. With c0 = (0, 1, 0), c1 = (-1, 0, 0), c2 =
    // (0, 0, 1) and v = (2, 3, 4) this gives (-3, 2, 4); a c3 of (10, 0, 0) then makes a position
    // (7, 2, 4), while a normal stays (-3, 2, 4). Results are not renormalised.
    __m128 r = _mm_add_ps(_mm_add_ps(_mm_mul_ps(m.c0, Broadcast<0>(v)), _mm_mul_ps(m.c1, Broadcast<1>(v))),
                          _mm_mul_ps(m.c2, Broadcast<2>(v)));
    if constexpr (Translate)
        r = _mm_add_ps(r, m.c3);
    if constexpr (Keep)
        r = _mm_or_ps(_mm_and_ps(mask, r), _mm_andnot_ps(mask, v));
    _mm_storeu_ps(reinterpret_cast<float*>(out), r);
}

// KeepPosition and KeepNormal: whether the fourth float of those channels must be copied from
// the source, or a later channel of the vertex is stored over it.
template <bool Normals, bool Tangents, int Bones, bool KeepPosition, bool KeepNormal>
void SkinRun(const uint8_t* source, int32_t count, int32_t normalOffset, int32_t tangentOffset, int32_t sourceStride,
             uint8_t* destination, int32_t destinationStride, const Matrix4x4f* matrices, const void* skin)
{
    const __m128 mask = XyzMask();
    // Vertices must be written in ascending order. At a 12-byte position-only stride each store
    // runs 4 bytes into the next vertex, whose own store then puts them right.
    for (int32_t vertex = 0; vertex < count; ++vertex) {
        // At a 32-byte stride this is eight vertices ahead. Near the end the address lies past the
        // source, which is allowed because a prefetch is only a hint and does not fault.
        _mm_prefetch(reinterpret_cast<const char*>(source) + PrefetchDistance, _MM_HINT_T0);
        const Columns m = VertexMatrix<Bones>(matrices, skin, vertex);
        // Position, normal, tangent is a required order: without KeepPosition this store leaves a
        // meaningless value in the normal's x until the normal is stored. For the same reason
        // source and destination must not overlap in the packed variants, or the normal would be
        // read after it was spoiled.
        TransformChannel<true, KeepPosition>(m, source, destination, mask);
        if constexpr (Normals)
            TransformChannel<false, KeepNormal>(m, source + normalOffset, destination + normalOffset, mask);
        if constexpr (Tangents)
            TransformChannel<false, true>(m, source + tangentOffset, destination + tangentOffset, mask);
        source += sourceStride;
        destination += destinationStride;
    }
}

// Whether a channel written later in the vertex starts at the fourth float of the channel at
// offset.
inline bool LaneThreeOverwritten(int32_t offset, bool hasLater, int32_t laterOffset)
{
    // The fourth float lies 12 bytes into a channel: a position at 0 is covered by a normal at 12,
    // and that normal by a tangent at 24. A normal at 16 leaves the float at 12 uncovered, so it
    // has to be kept.
    return hasLater && laterOffset == offset + ChannelBytes - int32_t(sizeof(float));
}

template <bool Normals, bool Tangents, int Bones>
void Skin(const uint8_t* source, int32_t count, int32_t normalOffset, int32_t tangentOffset, int32_t sourceStride,
          uint8_t* destination, int32_t destinationStride, const Matrix4x4f* matrices, const void* skin)
{
    // Packed vertices (a normal right after the position, a tangent right after the normal) need
    // no lane copies but the tangent's: chosen once for the run, not per vertex.
    const bool positionCovered = LaneThreeOverwritten(0, Normals, normalOffset);
    // A covered normal after an uncovered position has no variant of its own; it takes the one
    // that keeps both, which gives the same bytes with a little more work.
    const bool normalCovered = LaneThreeOverwritten(normalOffset, Tangents, tangentOffset);
    if (positionCovered && normalCovered)
        SkinRun<Normals, Tangents, Bones, false, false>(source, count, normalOffset, tangentOffset, sourceStride,
                                                        destination, destinationStride, matrices, skin);
    else if (positionCovered)
        SkinRun<Normals, Tangents, Bones, false, true>(source, count, normalOffset, tangentOffset, sourceStride,
                                                       destination, destinationStride, matrices, skin);
    else
        SkinRun<Normals, Tangents, Bones, true, true>(source, count, normalOffset, tangentOffset, sourceStride,
                                                      destination, destinationStride, matrices, skin);
}

// Whether every byte the kernel touches in one vertex lies within the temporaries.
bool FitsTemporaries(const SkinJob& job, SkinKernel kernel)
{
    if (job.sourceStride < 0 || job.destinationStride < 0 || job.sourceStride > SkinMaxVertexStride ||
        job.destinationStride > SkinMaxVertexStride)
        return false;
    // The channels are told from the kernel's address, not from the job's flags, so a kernel added
    // later has to be listed here too. Offsets of channels the kernel does not touch are not
    // tested.
    const bool normals = kernel != &SkinKernelP1 && kernel != &SkinKernelP2 && kernel != &SkinKernelP4;
    const bool tangents = kernel == &SkinKernelPNT1 || kernel == &SkinKernelPNT2 || kernel == &SkinKernelPNT4;
    // The highest offset accepted is 48 - 16 = 32. A tangent at 24 ends at byte 40 and passes; one
    // at 36 would end at 52 and is refused.
    const auto fits = [](int32_t offset) { return offset >= 0 && offset <= SkinMaxVertexStride - ChannelBytes; };
    return (!normals || fits(job.normalOffset)) && (!tangents || fits(job.tangentOffset));
}

}  // namespace

// ---- The nine kernels -----------------------------------------------------------------------

#define ENGINE_SKIN_KERNEL(name, normals, tangents, bones)                                                        \
    void name(const uint8_t* source, int32_t count, int32_t normalOffset, int32_t tangentOffset,                 \
              int32_t sourceStride, uint8_t* destination, int32_t destinationStride, const Matrix4x4f* matrices, \
              const void* skin)                                                                                  \
    {                                                                                                            \
        Skin<normals, tangents, bones>(source, count, normalOffset, tangentOffset, sourceStride, destination,   \
                                       destinationStride, matrices, skin);                                       \
    }
// Each instance gets a plain function with the SkinKernel signature, whose address serves the
// table in SkinVertices and the comparisons in FitsTemporaries.
ENGINE_SKIN_KERNEL(SkinKernelP1, false, false, 1)
ENGINE_SKIN_KERNEL(SkinKernelP2, false, false, 2)
ENGINE_SKIN_KERNEL(SkinKernelP4, false, false, 4)
ENGINE_SKIN_KERNEL(SkinKernelPN1, true, false, 1)
ENGINE_SKIN_KERNEL(SkinKernelPN2, true, false, 2)
ENGINE_SKIN_KERNEL(SkinKernelPN4, true, false, 4)
ENGINE_SKIN_KERNEL(SkinKernelPNT1, true, true, 1)
ENGINE_SKIN_KERNEL(SkinKernelPNT2, true, true, 2)
ENGINE_SKIN_KERNEL(SkinKernelPNT4, true, true, 4)
#undef ENGINE_SKIN_KERNEL

// ---- Running a job --------------------------------------------------------------------------

int32_t SkinRecordBytes(int32_t bonesPerVertex)
{
    switch (bonesPerVertex) {
    case 1: return int32_t(sizeof(BoneWeights1));
    case 2: return int32_t(sizeof(BoneWeights2));
    case 4: return int32_t(sizeof(BoneWeights4));
    default: return 0;
    }
}

void RunSkinKernel(const SkinJob& job, SkinKernel kernel)
{
    const int32_t count = job.vertexCount;
    if (count <= 0 || job.source == nullptr || job.destination == nullptr)
        return;
    // Stride refusal: a vertex wider than the temporaries would overflow them.
    if (!FitsTemporaries(job, kernel)) {
        ReportAt("A skin job's vertex stride or channel offset passes the 48 bytes a skinned vertex may take; "
                 "nothing is skinned",
                 ReportMode::Error);
        return;
    }
    // This run has to come before the last vertex is stored, because its final store may spill
    // into that vertex.
    if (count > 1)
        kernel(job.source, count - 1, job.normalOffset, job.tangentOffset, job.sourceStride, job.destination,
               job.destinationStride, job.boneMatrices, job.boneWeights);
    // Zero-filled, so a four-float load reaching past a short stride reads zeros: at a 12-byte
    // stride, bytes 12 to 15 are 0.
    alignas(16) uint8_t in[SkinMaxVertexStride] = {};
    alignas(16) uint8_t out[SkinMaxVertexStride] = {};
    // Kept in 64 bits because the offsets can pass the 32-bit range: 50,000,000 vertices of 48
    // bytes come to 2,400,000,000.
    const int64_t last = int64_t(count) - 1;
    std::memcpy(in, job.source + last * job.sourceStride, size_t(job.sourceStride));
    const int32_t recordBytes = SkinRecordBytes(job.bonesPerVertex);
    // The kernel counts its vertices from 0, so the record pointer is moved instead. With 100
    // vertices of two influences it moves 99 * 16 = 1584 bytes.
    const auto* lastRecord = static_cast<const uint8_t*>(job.boneWeights) + last * recordBytes;
    kernel(in, 1, job.normalOffset, job.tangentOffset, job.sourceStride, out, job.destinationStride, job.boneMatrices,
           lastRecord);
    // Only one stride is copied out, which drops whatever the four-float stores wrote beyond it.
    std::memcpy(job.destination + last * job.destinationStride, out, size_t(job.destinationStride));
}

void SkinVertices(const SkinJob& job)
{
    // Rows go by channels, columns by influence count: normals without tangents and four
    // influences pick Kernels[1][2], SkinKernelPN4.
    static constexpr SkinKernel Kernels[3][3] = {
        {&SkinKernelP1, &SkinKernelP2, &SkinKernelP4},
        {&SkinKernelPN1, &SkinKernelPN2, &SkinKernelPN4},
        {&SkinKernelPNT1, &SkinKernelPNT2, &SkinKernelPNT4},
    };
    int32_t bones;
    switch (job.bonesPerVertex) {
    case 1: bones = 0; break;
    case 2: bones = 1; break;
    case 4: bones = 2; break;
    default: return;
    }
    // Tangents count only together with normals; hasTangents without hasNormals still selects the
    // position-only row.
    const int32_t channels = job.hasNormals == 0 ? 0 : job.hasTangents == 0 ? 1 : 2;
    RunSkinKernel(job, Kernels[channels][bones]);
}

// ---- Single vertices ------------------------------------------------------------------------

namespace {

template <int Bones, class Record>
bool BlendBoneMatrices(Matrix4x4f& out, const Matrix4x4f* boneMatrices, int32_t boneCount, const Record* records,
                       uint32_t vertexIndex)
{
    const Record& record = records[vertexIndex];
    // Every index is tested whatever its weight, because VertexMatrix loads the matrix even for a
    // weight of 0. With boneCount 12, an unused influence holding index 12 still makes the result
    // false.
    for (int bone = 0; bone < Bones; ++bone)
        if (record.boneIndex[bone] < 0 || record.boneIndex[bone] >= boneCount)
            return false;
    const Columns m = VertexMatrix<Bones>(boneMatrices, records, int32_t(vertexIndex));
    // The sum is complete in registers before the first store, so out may even be one of
    // boneMatrices.
    _mm_storeu_ps(out.data + 0, m.c0);
    _mm_storeu_ps(out.data + 4, m.c1);
    _mm_storeu_ps(out.data + 8, m.c2);
    _mm_storeu_ps(out.data + 12, m.c3);
    return true;
}

}  // namespace

bool BlendBoneMatrices2(Matrix4x4f& out, const Matrix4x4f* boneMatrices, int32_t boneCount,
                        const BoneWeights2* records, uint32_t vertexIndex)
{
    // Weights 0.75 and 0.25 on x translations 4 and 8 leave 3 + 2 = 5 in out.data[12].
    return BlendBoneMatrices<2>(out, boneMatrices, boneCount, records, vertexIndex);
}

bool BlendBoneMatrices4(Matrix4x4f& out, const Matrix4x4f* boneMatrices, int32_t boneCount,
                        const BoneWeights4* records, uint32_t vertexIndex)
{
    return BlendBoneMatrices<4>(out, boneMatrices, boneCount, records, vertexIndex);
}
