// The clip's queries of its runtime blob and binding tables, its statistics, its name setter
// and its id list.

#include <cmath>

#include "core/hash/crc32.h"
#include "modules/animation/clips/animation_clip.h"
#include "modules/animation/clips/animation_messages.h"
#include "modules/animation/runtime/human_curve_names.h"

namespace {

constexpr int32_t ControllerClassId = 95;
constexpr int32_t TransformClassId = 4;
constexpr uint8_t HumanoidDofBindingKind = 8;
// The humanoid curve names from this index on are muscles and goals, not the root motion.
constexpr int32_t FirstHumanoidCurveIndex = 14;

}  // namespace

// Without a blob the length is zero, which FireEvents treats as a clip that does not loop.
float AnimationClip::GetRuntimeLength() const
{
    if (runtime == nullptr)
        return 0.0f;
    return float(double(runtime->stopTime) - double(runtime->startTime));
}

float AnimationClip::GetRuntimeParameterD() const { return runtime != nullptr ? runtime->parameterD : 0.0f; }

bool AnimationClip::GetRuntimeFlag1() const { return runtime != nullptr && runtime->runtimeFlags[1] != 0; }

Vector3f AnimationClip::GetAverageVelocity() const
{
    if (runtime == nullptr)
        return Vector3f();  // the default vector of the bounds
    return Vector3f(runtime->averageVelocity.x, runtime->averageVelocity.y, runtime->averageVelocity.z);
}

float AnimationClip::GetApparentSpeed() const
{
    const Vector3f v = GetAverageVelocity();
    // The squared length is summed in double and rounded to float before the root. The root is
    // then scaled by DefaultStop * s * s + FramePass, so a parameterD of zero, also the result
    // without a blob, leaves FramePass as the whole factor.
    const float squared = float(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
    const double s = double(GetRuntimeParameterD()) * ClipConstants::ApparentSpeedScale;
    return float(std::sqrt(squared) * (double(ClipConstants::DefaultStop) * s * s + ClipConstants::FramePass));
}

bool AnimationClip::HasHumanoidCurves() const
{
    // The float curve records are searched first and need no blob; the bindings count only when
    // one exists.
    for (const FloatCurveRecord& record : floatCurves) {
        if (record.classId != ControllerClassId)
            continue;
        // A record stores its attribute as text, so the text is hashed and looked up to get a
        // curve index.
        if (HumanCurveNames::IndexFromHash(Crc32OfCString(record.attribute.c_str())) >= FirstHumanoidCurveIndex)
            return true;
    }
    if (runtime == nullptr)
        return false;
    // A binding's attributeHash is compared with the bound directly, with no name lookup: 13 does
    // not count, 14 does.
    for (const CurveBindingRecord& binding : bindings.curveBindings)
        if (binding.classId == ControllerClassId && binding.attributeHash >= uint32_t(FirstHumanoidCurveIndex))
            return true;
    return false;
}

void AnimationClip::GetStatistics(ClipStatistics& out) const
{
    // Clearing first means a clip without a blob reports its runtimeSize and zero for everything
    // else.
    out = ClipStatistics{};
    out.runtimeSize = runtimeSize;
    if (runtime == nullptr || runtimeSize == 0)
        return;
    for (const CurveBindingRecord& binding : bindings.curveBindings) {
        if (binding.classId != TransformClassId) {
            // The object reference test comes first, so such a binding is never counted as a dof
            // curve, whatever its class and kind.
            if (binding.isObjectRefCurve != 0)
                ++out.objectRefCurves;
            else if (binding.classId == ControllerClassId && binding.bindingKind == HumanoidDofBindingKind)
                ++out.dofCurves;
            else
                ++out.genericCurves;
            ++out.totalCurves;
            continue;
        }
        // Transform bindings add one to their own family but their component count to totalCurves:
        // one position and one rotation binding give 3 + 4 = 7. Other attribute values add
        // nothing, not even to the total.
        switch (binding.attributeHash) {
        case 1:
            ++out.positionCurves;
            out.totalCurves += 3;
            break;
        case 2:
            ++out.rotationCurves;
            out.totalCurves += 4;
            break;
        case 3:
            ++out.scaleCurves;
            out.totalCurves += 3;
            break;
        case 4:
            ++out.eulerCurves;
            out.totalCurves += 3;
            break;
        default:
            break;
        }
    }
    // These three come from the clip data, not the bindings, and stay zero when the blob has none.
    if (const ClipData* data = runtime->clipData.Get()) {
        out.constantValues = data->constant.data.Size();
        out.denseCurves = data->dense.curveCount;
        out.streamedCurves = data->streamed.curveCount;
    }
}

void AnimationClip::SetName(const char* text)
{
    // The old name has to be taken before the base setter replaces it; setting an equal name
    // notifies nobody.
    const CoreString previous = GetName();
    NamedObject::SetName(text);
    if (previous != GetName())
        NotifyUsers(ClipChangedMessage);
}

DynamicArray<int32_t> AnimationClip::GetClipIds() const
{
    DynamicArray<int32_t> ids(Label68);
    ids.PushBack(GetInstanceId());
    return ids;
}
