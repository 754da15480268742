/*
 * Keeps the lights in a ring closed by a head node that belongs to no light, so linking and
 * unlinking need no special case for the first or last one. Create has to run before Append can
 * link anything, and Destroy detaches what is left before it frees the head. A null previous
 * pointer marks a light as not linked. The queries walk the ring through ForEach; the directional
 * choice gathers its candidates first and leaves the scoring to PickBrightestLight.
 */
#include "render/lighting/light_list.h"

#include <cstddef>

#include "core/memory/labelled_new.h"

namespace {

LightList::Node* head = nullptr;

bool IsDirectionalCandidate(const Light& light, bool realtimeOnly)
{
    const LightSharedData* data = light.GetSharedData();
    if (data == nullptr || !data->Is(LightType::Directional))
        return false;
    // Without realtimeOnly a directional light qualifies however dim it is and whatever its mask
    // holds.
    if (!realtimeOnly)
        return true;
    if (data->Is(LightType::Area))
        return false;
    // A negative bake result index passes whatever the bake mode is.
    if (data->bakeResultIndex >= 0 && data->bakeMode != LightConstants::BakeModeRealtimeAndBaked)
        return false;
    if (data->cullingMask.bits == 0 || data->intensity < LightConstants::MinimumIntensity)
        return false;
    return Light::IsUsable(light);
}

}  // namespace

void LightList::Create()
{
    if (head != nullptr)
        return;
    head = NewLabelled<Node>(LabelNewDelete);
    head->previous = head;
    head->next = head;
}

void LightList::Destroy()
{
    if (head == nullptr)
        return;
    // Lights still linked are left with a clear node, not with pointers into freed memory.
    for (Node* node = head->next; node != head;) {
        // Read before the node is cleared, since the walk continues from it.
        Node* next = node->next;
        node->previous = nullptr;
        node->next = nullptr;
        node = next;
    }
    head->previous = nullptr;
    head->next = nullptr;
    DeleteLabelled(head, LabelNewDelete);
    head = nullptr;
}

LightList::Node* LightList::Get() { return head; }

void LightList::Append(Light& light)
{
    Node* node = &light.listNode;
    if (head == nullptr || node == head || light.GetSharedData() == nullptr)
        return;
    // Must come before head->previous is read: if the light is already the last one, that pointer
    // would be its own node and the node would be linked to itself.
    Remove(light);
    node->previous = head->previous;
    node->next = head;
    head->previous->next = node;
    head->previous = node;
}

void LightList::Remove(Light& light)
{
    Node* node = &light.listNode;
    // The pointers are cleared below, so a second removal ends here.
    if (node->previous == nullptr)
        return;
    node->previous->next = node->next;
    node->next->previous = node->previous;
    node->previous = nullptr;
    node->next = nullptr;
}

uint32_t LightList::Count()
{
    uint32_t count = 0;
    ForEach([&](Light&) { ++count; });
    return count;
}

void LightList::CollectByTypeAndLayer(LightType type, int32_t layer, DynamicArray<Light*>& out)
{
    // The mask keeps the shift within 0 to 31: layer 33 tests bit 1.
    const uint32_t bit = 1u << (static_cast<uint32_t>(layer) & 31u);
    ForEach([&](Light& light) {
        const LightSharedData* data = light.GetSharedData();
        if (data == nullptr || !data->Is(type) || (data->cullingMask.bits & bit) == 0)
            return;
        if (out.Size() == out.Capacity()) {
            // A capacity of 8 grows to 12. From 0 or 1, half the capacity adds nothing, so the
            // size plus one is reserved instead.
            const uint32_t grown = out.Capacity() + out.Capacity() / 2;
            out.Reserve(grown > out.Size() + 1 ? grown : out.Size() + 1);
        }
        out.PushBack(&light);
    });
}

Light* LightList::FindBrightestDirectional(bool realtimeOnly)
{
    DynamicArray<Light*> candidates(LabelTempThread);
    candidates.Reserve(8);
    ForEach([&](Light& light) {
        if (IsDirectionalCandidate(light, realtimeOnly))
            candidates.PushBack(&light);
    });
    // Candidates stand in list order, so of two equally bright lights the one appended earlier
    // wins.
    const int32_t best = PickBrightestLight(candidates.Data(), static_cast<int32_t>(candidates.Size()));
    Light* result = best >= 0 ? candidates[static_cast<uint32_t>(best)] : nullptr;
    candidates.ClearAndFree();
    return result;
}

float LightBrightness(const LightSharedData& data)
{
    const double luminance = static_cast<float>(data.color.g * LightConstants::LuminanceGreen +
                                                data.color.r * LightConstants::LuminanceRed +
                                                data.color.b * LightConstants::LuminanceBlue);
    return static_cast<float>(luminance * data.intensity);
}

float BrightestLightScore(const LightSharedData& data)
{
    float score = LightBrightness(data);
    if (data.shadows.shadowType != 0)
        score = static_cast<float>(score * LightConstants::ShadowBoost);
    return score;
}

int32_t PickBrightestLight(Light* const* lights, int32_t count)
{
    int32_t best = -1;
    float bestScore = LightConstants::Marker;
    for (int32_t i = 0; i < count; ++i) {
        // Null entries are skipped but still counted, so the result indexes the caller's array.
        const LightSharedData* data = lights[i] != nullptr ? lights[i]->GetSharedData() : nullptr;
        if (data == nullptr || data->renderMode == static_cast<int32_t>(LightRenderMode::NeverPixel))
            continue;
        const float score = BrightestLightScore(*data);
        // Strictly greater keeps the earlier light on a tie: scores 2, 5, 5 give index 1.
        if (score > bestScore) {
            bestScore = score;
            best = i;
        }
    }
    return best;
}
