#pragma once
// UICanvasGroup (persistent id 225, base EnabledComponent): multiplies the alpha of every
// canvas renderer and canvas below it. A group that ignores parent groups shields its subtree
// from the groups above it. The two further flags are stored for the systems that read them
// (input and event handling); the canvas only keeps and reports them.
//
// Stored form, after the enabled component's fields: alpha (float), interactable,
// blocksRaycasts, ignoreParentGroups (bytes), alignment. Main thread only.

#include <cstdint>

#include "objects/enabled_component.h"

class Transform;

class UICanvasGroup : public EnabledComponent {
public:
    static constexpr int32_t PersistentId = 225;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    static void RegisterTransfers();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    UICanvasGroup(MemoryLabel label, CreateMode mode);

    void Reset() override;
    void OnLoaded(LoadMode mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    float GetAlpha() const { return alpha; }
    bool GetFlagA() const { return flagA != 0; }
    bool GetFlagB() const { return flagB != 0; }
    bool GetIgnoreParentGroups() const { return ignoreParentGroups != 0; }
    // Clamped to [0, 1]; each change tells the subtree.
    void SetAlpha(float value);
    void SetFlagA(bool value);
    void SetFlagB(bool value);
    void SetIgnoreParentGroups(bool value);

    // Sends the group-changed message to every entity of the subtree when the group is enabled
    // and its entity active.
    void NotifyChanged();

    // x times the product of the alphas of the enabled groups from `from` upward, excluding
    // `until`; a group that ignores parent groups ends the walk at itself.
    static float AlphaBetween(Transform* from, Transform* until, float x);

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        EnabledComponent::Fields(visitor);
        visitor.Float("alpha", alpha);
        visitor.UInt8("interactable", flagA);
        visitor.UInt8("blocksRaycasts", flagB);
        visitor.UInt8("ignoreParentGroups", ignoreParentGroups);
        visitor.Align();
    }

private:
    float alpha = 1.0f;
    uint8_t flagA = 1;
    uint8_t flagB = 1;
    uint8_t ignoreParentGroups = 0;
};
