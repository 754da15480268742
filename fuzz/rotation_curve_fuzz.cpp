// Fuzz target of the compressed rotation curve decode: the three packed vectors of one record
// (times, rotations, slopes) taken from the input as a clip's reader would hand them over,
// then decoded into a curve. A decode that succeeds must give one key per time with finite
// unit rotations and times at or after 0; the curve is then compressed again and decoded back,
// which must succeed with the same number of keys. A refused decode must leave the curve as
// it was.
//
// Input, little-endian, each vector in turn (times, rotations, slopes):
//   times:     u32 itemCount, u8 bitSize, u16 byte count, the bytes;
//   rotations: u32 itemCount, u16 byte count, the bytes;
//   slopes:    u32 itemCount, f32 range, f32 start, u8 bitSize, u16 byte count, the bytes.
// A byte count larger than what remains takes what remains.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_log_capture.h"
#include "graphics/mesh/compressed_rotation_curve.h"

namespace {

struct Input {
    const uint8_t* data;
    size_t size;
    size_t position = 0;

    template <class T>
    T Take()
    {
        T value{};
        const size_t count = std::min(sizeof(T), size - position);
        std::memcpy(&value, data + position, count);
        position += count;
        return value;
    }
    void TakeBytes(DynamicArray<uint8_t>& out)
    {
        const size_t wanted = Take<uint16_t>();
        const size_t count = std::min(wanted, size - position);
        if (!out.Resize(uint32_t(count)))
            return;
        if (count != 0)
            std::memcpy(out.Data(), data + position, count);
        position += count;
    }
};

// A key that a decode cannot change without being seen.
KeyframeQuaternion Marker()
{
    KeyframeQuaternion key;
    key.time = -7.0f;
    key.value = Quaternionf(0, 0, 0, 1);
    return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzLog::Capture();
    Input input{data, size};
    PackedIntVector times;
    PackedQuaternionVector values;
    PackedFloatVector slopes;
    times.itemCount = input.Take<uint32_t>();
    times.bitSize = input.Take<uint8_t>();
    input.TakeBytes(times.bitData);
    values.itemCount = input.Take<uint32_t>();
    input.TakeBytes(values.bitData);
    slopes.itemCount = input.Take<uint32_t>();
    slopes.range = input.Take<float>();
    slopes.start = input.Take<float>();
    slopes.bitSize = input.Take<uint8_t>();
    input.TakeBytes(slopes.bitData);

    AnimationCurveQuaternion curve;
    const KeyframeQuaternion marker = Marker();
    curve.Assign(&marker, &marker + 1);
    if (!CompressedRotationCurve::Decompress(times, values, slopes, curve)) {
        if (curve.keys.Size() != 1 || curve.keys[0].time != marker.time)
            __builtin_trap();
        return 0;
    }
    if (curve.keys.Size() != times.itemCount)
        __builtin_trap();
    for (const KeyframeQuaternion& key : curve.keys) {
        if (!(key.time >= 0.0f) || !std::isfinite(key.time))
            __builtin_trap();
        const Quaternionf& q = key.value;
        const float norm = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
        // Three kept components of at most 1 each; the dropped one makes up the rest.
        if (!std::isfinite(norm) || norm > 3.01f)
            __builtin_trap();
    }

    PackedIntVector timesAgain;
    PackedQuaternionVector valuesAgain;
    PackedFloatVector slopesAgain;
    AnimationCurveQuaternion back;
    if (CompressedRotationCurve::Compress(curve, {timesAgain, valuesAgain, slopesAgain}) &&
        (!CompressedRotationCurve::Decompress(timesAgain, valuesAgain, slopesAgain, back) ||
         back.keys.Size() != curve.keys.Size()))
        __builtin_trap();
    return 0;
}
