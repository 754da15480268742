// Run-time edits of a clip: curves set and removed by property name, all curves cleared, the
// frame rate, rotation continuity and time segments copied into another clip.

#include <cmath>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "modules/animation/clips/animation_clip.h"

namespace {

constexpr int32_t TransformClassId = 4;
constexpr int32_t DerivedTransformClassId = 224;
constexpr int32_t CopiedSegmentWrapCode = static_cast<int32_t>(CurveWrapCode::Clamp);

enum class TransformProperty { Rotation, Euler, Position, Scale, None };

// One routing rule. The component count also limits the letters a property may end in, so a
// trailing w is accepted for rotations and refused for the three vector rows.
struct PropertyRow {
    TransformProperty property;
    const char* longForm;
    const char* shortForm;
    // False for position alone: a position property of the derived transform class matches no row
    // and is kept as a float curve.
    bool derivedTransformToo;
    uint32_t componentCount;
};

// In routing order; the first row whose class matches and whose form begins the name wins.
constexpr PropertyRow PropertyRows[] = {
    {TransformProperty::Rotation, "m_LocalRotation", "localRotation", true, 4},
    {TransformProperty::Euler, "m_LocalEuler", "localEuler", true, 3},
    {TransformProperty::Position, "m_LocalPosition", "localPosition", false, 3},
    {TransformProperty::Scale, "m_LocalScale", "localScale", true, 3},
};

// Unit scale for the other components of a scale curve made from one component.
const Vector3f ScaleDefault(1.0f, 1.0f, 1.0f);
// The clip's default vector (that of its bounds).
const Vector3f VectorDefault;

// substr cuts at the end of the text, so a text shorter than the prefix is compared whole and does
// not match.
bool BeginsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Null means that the property is no transform property and belongs in the float curves. Matching
// is by prefix, so class 4 with "localEulerAngles.x" takes the Euler row through "localEuler", and
// the component suffix is left to ComponentOf.
const PropertyRow* RouteProperty(int32_t classId, std::string_view name)
{
    for (const PropertyRow& row : PropertyRows) {
        const bool classMatches =
            classId == TransformClassId || (row.derivedTransformToo && classId == DerivedTransformClassId);
        if (classMatches && (BeginsWith(name, row.longForm) || BeginsWith(name, row.shortForm)))
            return &row;
    }
    return nullptr;
}

// x 0, y 1, z 2, w 3; -1 for any other last character or one past the row's components.
int32_t ComponentOf(std::string_view name, uint32_t componentCount)
{
    // back() on an empty view is undefined, so an empty name leaves first.
    if (name.empty())
        return -1;
    const char last = name.back();
    const int32_t component = last == 'x' ? 0 : last == 'y' ? 1 : last == 'z' ? 2 : last == 'w' ? 3 : -1;
    // With three components a trailing w gives 3, which is not below 3, and becomes -1; with four
    // it stays 3. The cast keeps the comparison signed, so that -1 passes through as itself.
    return component < int32_t(componentCount) ? component : -1;
}

// A linear search by path alone; where several records share a path, the first one is found. A
// missing path gives end(), which callers must test before use.
template <class Record>
typename CurveRecordArray<Record>::iterator FindByPath(CurveRecordArray<Record>& records, const CoreString& path)
{
    auto found = records.begin();
    for (; found != records.end(); ++found)
        if (found->path == path)
            break;
    return found;
}

// Adds the scalar curve as one component of the path's record, made first when missing.
template <class Record, class Value>
void MergeComponent(CurveRecordArray<Record>& records, const CoreString& path, const AnimationCurve& curve,
                    const CoreString& property, uint32_t componentCount, const Value& defaultValue)
{
    auto found = FindByPath(records, path);
    if (found == records.end()) {
        records.emplace_back();
        records.back().path = path;
        // Appending may move the array's storage, so the iterator is taken again from the new last
        // record.
        found = records.end() - 1;
    }
    const int32_t component = ComponentOf(std::string_view(property.data(), property.size()), componentCount);
    if (component < 0) {
        ReportAt(FormatString("Setting the curve of '%s': the property must end in a component (x, y, z%s)",
                              property.c_str(), componentCount == 4 ? " or w" : "")
                     .c_str(),
                 ReportMode::Error);
        return;
    }
    // The scalar curve goes into one component of the path's shared record; the default value
    // stands in for components that no curve has given yet.
    decltype(found->curve)::SetComponentCurve(curve, component, found->curve, defaultValue);
}

// Takes out the whole record, all components together, and sets the flag only when something was
// removed. The caller uses the flag to decide whether the clip changed.
template <class Record>
void ErasePath(CurveRecordArray<Record>& records, const CoreString& path, bool& erased)
{
    auto found = FindByPath(records, path);
    if (found == records.end())
        return;
    records.erase(found);
    erased = true;
}

// The segment of one record into a new one appended to the destination, unless it is empty.
template <class Record>
void CopyRecordSegment(const Record& source, CurveRecordArray<Record>& destination, float start, float stop,
                       bool addLoopFrame, double sampleRate)
{
    Record copy;
    if (!source.curve.ExtractRange(copy.curve, start, stop) || copy.curve.keys.Empty())
        return;
    copy.path = source.path;
    // Float curves are identified by attribute, class and script as well as path, so a copy
    // without them would no longer name its property.
    if constexpr (std::is_same_v<Record, FloatCurveRecord>) {
        copy.attribute = source.attribute;
        copy.classId = source.classId;
        copy.script = source.script;
    }
    copy.runtimeWord = source.runtimeWord;
    copy.curve.preWrapMode = CopiedSegmentWrapCode;
    copy.curve.postWrapMode = CopiedSegmentWrapCode;
    copy.curve.auxMode = source.curve.auxMode;
    // The keys and wrap modes were written directly into the curve, so anything it cached before
    // that is discarded.
    copy.curve.InvalidateCache();
    if (addLoopFrame) {
        // The closing time lies one sample interval past the segment's length: a segment from 1 to
        // 2 at 60 samples per second closes at 1 + 1/60, about 1.0167.
        copy.curve.CloseLoop(float(double(stop - start) + ClipConstants::FramePass / sampleRate));
        if constexpr (std::is_same_v<Record, QuaternionCurveRecord>)
            copy.curve.AlignClosingKey();
    }
    destination.push_back(std::move(copy));
}

template <class Record>
void CopySegments(const CurveRecordArray<Record>& source, CurveRecordArray<Record>& destination, float start,
                  float stop, bool addLoopFrame, double sampleRate)
{
    for (const Record& record : source)
        CopyRecordSegment(record, destination, start, stop, addLoopFrame, sampleRate);
}

}  // namespace

// A transform property edits one component of the path's record, while other properties own a
// whole float curve. For class 4, "localPosition.y" sets component 1 of the position record; for
// class 224 the same name becomes the attribute of a float curve.
void AnimationClip::SetCurve(const CoreString& path, int32_t classId, ObjectRef script, const CoreString& property,
                             const AnimationCurve* curve, bool notify)
{
    if (!IsLegacy()) {
        ReportAt("Setting a curve needs a legacy animation clip; this clip is played by the animation controller",
                 ReportMode::Error);
        return;
    }
    if (classId == -1) {
        ReportAt("Setting a curve: the type is not a valid component type", ReportMode::Error);
        return;
    }
    const std::string_view name(property.data(), property.size());
    const PropertyRow* row = RouteProperty(classId, name);
    // Removal erases the record with all its components, so "localPosition.x" with a null curve is
    // refused: accepting it would drop y and z too.
    if (row != nullptr && curve == nullptr && name != row->longForm && name != row->shortForm) {
        ReportAt(FormatString("Removing the curve of '%s': give the full property name ('%s' or '%s')",
                              property.c_str(), row->longForm, row->shortForm)
                     .c_str(),
                 ReportMode::Error);
        return;
    }
    if (row != nullptr) {
        if (curve != nullptr) {
            switch (row->property) {
            case TransformProperty::Rotation:
                MergeComponent(rotationCurves, path, *curve, property, 4, Quaternionf(0.0f, 0.0f, 0.0f, 0.0f));
                break;
            case TransformProperty::Euler:
                MergeComponent(eulerCurves, path, *curve, property, 3, VectorDefault);
                break;
            case TransformProperty::Position:
                MergeComponent(positionCurves, path, *curve, property, 3, VectorDefault);
                break;
            case TransformProperty::Scale:
                // Ones rather than zeros: with only "localScale.x" set, zeros would flatten the
                // object along y and z.
                MergeComponent(scaleCurves, path, *curve, property, 3, ScaleDefault);
                break;
            case TransformProperty::None:
                break;
            }
        } else {
            bool erased = false;
            switch (row->property) {
            case TransformProperty::Rotation:
                ErasePath(rotationCurves, path, erased);
                break;
            case TransformProperty::Euler:
                ErasePath(eulerCurves, path, erased);
                break;
            case TransformProperty::Position:
                ErasePath(positionCurves, path, erased);
                break;
            case TransformProperty::Scale:
                ErasePath(scaleCurves, path, erased);
                break;
            case TransformProperty::None:
                break;
            }
            // Nothing was removed, so the clip is unchanged and no one is notified.
            if (!erased)
                return;
        }
    } else {
        // Path, class, attribute and script must all match, since two scripts on one object may
        // have a property of the same name.
        auto found = floatCurves.begin();
        for (; found != floatCurves.end(); ++found)
            if (found->classId == classId && found->path == path && found->attribute == property &&
                found->script.instanceId == script.instanceId)
                break;
        if (curve != nullptr) {
            if (found == floatCurves.end()) {
                FloatCurveRecord record;
                record.path = path;
                record.attribute = property;
                record.classId = classId;
                record.script = script;
                floatCurves.push_back(std::move(record));
                found = floatCurves.end() - 1;
            }
            // Replaces the whole curve, unlike the transform branch, which merges a component.
            found->curve = *curve;
        } else {
            if (found == floatCurves.end())
                return;
            floatCurves.erase(found);
        }
    }
    // Without notify the runtime blob, binding tables and cached range stay as they were; a caller
    // making many edits can pass false and call MarkModified once afterwards.
    if (notify)
        MarkModified();
}

void AnimationClip::ClearCurves()
{
    rotationCurves.clear();
    eulerCurves.clear();
    positionCurves.clear();
    scaleCurves.clear();
    floatCurves.clear();
    objectRefCurves.clear();
    // Comes after all six lists are empty, because users are told at once and may read the clip
    // again. Events and sample rate are kept.
    MarkModified();
}

void AnimationClip::RemoveCurves()
{
    rotationCurves.clear();
    MarkModified();
}

// The negated comparison also catches NaN, for which every ordering test is false; zero and
// negative rates fall below the minimum. A refused rate changes nothing and notifies no one. An
// accepted one leaves the key times alone.
void AnimationClip::SetFrameRate(float rate)
{
    // A rate that is not a number or not finite would feed every sample interval.
    if (!(rate >= ClipConstants::MinimumFrameRate) || !std::isfinite(rate)) {
        ReportAt(FormatString("The frame rate %g of the animation clip '%s' is invalid; it stays %g", double(rate),
                              GetName(), double(sampleRate))
                     .c_str(),
                 ReportMode::Log, GetInstanceId());
        return;
    }
    sampleRate = rate;
    MarkModified();
}

void AnimationClip::EnsureQuaternionContinuity()
{
    for (QuaternionCurveRecord& record : rotationCurves)
        record.curve.EnsureContinuity();
    if (ClipChangedHook hook = GetClipChangedHook())
        hook(*this, stateList);
}

// Source and destination must be different clips, since appending to a list while walking it would
// invalidate the loop. Copied records are added behind those the destination already has, even for
// equal paths.
void AnimationClip::CopySegment(const AnimationClip& source, AnimationClip& destination, float start, float stop,
                                bool addLoopFrame)
{
    // Puts the bounds in order, so that the length used for the closing key is not negative.
    if (start > stop)
        std::swap(start, stop);
    const double rate = source.sampleRate;
    CopySegments(source.rotationCurves, destination.rotationCurves, start, stop, addLoopFrame, rate);
    CopySegments(source.eulerCurves, destination.eulerCurves, start, stop, addLoopFrame, rate);
    CopySegments(source.positionCurves, destination.positionCurves, start, stop, addLoopFrame, rate);
    CopySegments(source.scaleCurves, destination.scaleCurves, start, stop, addLoopFrame, rate);
    CopySegments(source.floatCurves, destination.floatCurves, start, stop, addLoopFrame, rate);
}
