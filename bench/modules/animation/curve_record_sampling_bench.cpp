// Sampling the curve records a clip keeps: 100 float, 100 vector and 100 quaternion records of
// 1,000 keys each, in their record arrays, sampled at 1,000 increasing times through the
// records. Baseline in the same run: AnimationCurve::Evaluate and EvaluateClamp over
// standalone scalar curves holding the same keys (one per component), at the same times.
// Target: at most 1x the baseline's time per key.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "math/curves/animation_curve.h"
#include "modules/animation/clips/curve_record_array.h"
#include "modules/animation/clips/curve_records.h"

namespace {

// Builds one set of curves on first use and times two ways of reading it, the record arrays and
// the flattened scalar curves. Both benchmarks call MakeRecords before their timed loop, so
// building is not measured and both read the same keys. Samples form the outer loop and curves the
// inner one, so a curve sees its next, later time only after all the others have been evaluated.
// Both loops add their results into a sum that keeps the evaluations from being optimised away.
constexpr int RecordCount = 100;
constexpr int KeyCount = 1000;
constexpr int SampleCount = 1000;
// 999 / 1000 = 0.999, so sample 1 falls at 0.999 and the last, sample 999, at about 998.001. Times
// therefore stay between the first key at 0 and the last at 999, and move on by nearly one key
// interval per sample.
constexpr float TimeStep = float(KeyCount - 1) / float(SampleCount);

// Depends on its arguments alone, so the record and scalar curves can be filled by separate calls
// and still hold equal values. Results lie in -1 to 1; the four components of a quaternion key are
// independent sines, so the key is not of unit length.
float KeyValue(int record, int key, int component)
{
    return std::sin(float(key) * 0.37f + float(record) * 0.11f + float(component) * 1.3f);
}

struct Records {
    CurveRecordArray<FloatCurveRecord> floats;
    CurveRecordArray<Vector3CurveRecord> vectors;
    CurveRecordArray<QuaternionCurveRecord> quaternions;
    std::vector<AnimationCurve> scalarFloats;
    std::vector<AnimationCurve> scalarVectors;      // three per vector record
    std::vector<AnimationCurve> scalarQuaternions;  // four per quaternion record
};

const Records& MakeRecords()
{
    // The lambda runs on the first call only, and the object is never deleted, so references to it
    // stay valid until the process ends.
    static const Records* records = [] {
        auto* made = new Records;
        made->floats.resize(RecordCount);
        made->vectors.resize(RecordCount);
        made->quaternions.resize(RecordCount);
        made->scalarFloats.resize(RecordCount);
        made->scalarVectors.resize(RecordCount * 3);
        made->scalarQuaternions.resize(RecordCount * 4);
        // These two buffers serve every record in turn. The key loop overwrites all 1,000 entries
        // before each Assign, so no key of the previous record remains.
        std::vector<KeyframeVector3> vectorKeys(KeyCount);
        std::vector<KeyframeQuaternion> quaternionKeys(KeyCount);
        for (int record = 0; record < RecordCount; ++record) {
            made->floats[size_t(record)].classId = 23;
            for (int key = 0; key < KeyCount; ++key) {
                // Key times equal the key index, so AddKey receives them in ascending order.
                const float time = float(key);
                made->floats[size_t(record)].curve.AddKey(Keyframe(time, KeyValue(record, key, 0)));
                made->scalarFloats[size_t(record)].AddKey(Keyframe(time, KeyValue(record, key, 0)));
                vectorKeys[size_t(key)] = KeyframeVector3{
                    time, Vector3f(KeyValue(record, key, 0), KeyValue(record, key, 1), KeyValue(record, key, 2)),
                    Vector3f(), Vector3f()};
                quaternionKeys[size_t(key)] = KeyframeQuaternion{
                    time,
                    Quaternionf(KeyValue(record, key, 0), KeyValue(record, key, 1), KeyValue(record, key, 2),
                                KeyValue(record, key, 3)),
                    Quaternionf(0, 0, 0, 0), Quaternionf(0, 0, 0, 0)};
                // Component c of record r sits at r * 3 + c: component 1 of record 2 is curve 7.
                // The quaternions below use r * 4 + c.
                for (int c = 0; c < 3; ++c)
                    made->scalarVectors[size_t(record * 3 + c)].AddKey(Keyframe(time, KeyValue(record, key, c)));
                for (int c = 0; c < 4; ++c)
                    made->scalarQuaternions[size_t(record * 4 + c)].AddKey(Keyframe(time, KeyValue(record, key, c)));
            }
            made->vectors[size_t(record)].curve.Assign(vectorKeys.data(), vectorKeys.data() + KeyCount);
            made->quaternions[size_t(record)].curve.Assign(quaternionKeys.data(), quaternionKeys.data() + KeyCount);
        }
        return made;
    }();
    return *records;
}

void BM_CurveRecordSampling(benchmark::State& state)
{
    // The loops call the curves through non-const references. The object was created non-const, so
    // casting the const away is well defined.
    Records& records = const_cast<Records&>(MakeRecords());
    for (auto _ : state) {
        float sum = 0.0f;
        for (int sample = 0; sample < SampleCount; ++sample) {
            const float time = float(sample) * TimeStep;
            for (FloatCurveRecord& record : records.floats)
                sum += record.curve.Evaluate(time);
            for (Vector3CurveRecord& record : records.vectors)
                sum += record.curve.EvaluateClamp(time).x;
            for (QuaternionCurveRecord& record : records.quaternions)
                sum += record.curve.EvaluateClamp(time).w;
        }
        benchmark::DoNotOptimize(sum);
    }
    // An item is one record at one time whatever its number of components: 1,000 * 100 * 3 =
    // 300,000 per iteration.
    state.SetItemsProcessed(state.iterations() * int64_t(SampleCount) * RecordCount * 3);
}
BENCHMARK(BM_CurveRecordSampling)->Unit(benchmark::kMillisecond);

void BM_Baseline_StandaloneCurves(benchmark::State& state)
{
    Records& records = const_cast<Records&>(MakeRecords());
    for (auto _ : state) {
        float sum = 0.0f;
        for (int sample = 0; sample < SampleCount; ++sample) {
            const float time = float(sample) * TimeStep;
            for (AnimationCurve& curve : records.scalarFloats)
                sum += curve.Evaluate(time);
            for (AnimationCurve& curve : records.scalarVectors)
                sum += curve.EvaluateClamp(time);
            for (AnimationCurve& curve : records.scalarQuaternions)
                sum += curve.EvaluateClamp(time);
        }
        benchmark::DoNotOptimize(sum);
    }
    // Each sample evaluates 100 + 300 + 400 = 800 scalar curves but counts 300 items, as above, so
    // that the two item rates compare directly.
    state.SetItemsProcessed(state.iterations() * int64_t(SampleCount) * RecordCount * 3);
}
BENCHMARK(BM_Baseline_StandaloneCurves)->Unit(benchmark::kMillisecond);

}  // namespace
