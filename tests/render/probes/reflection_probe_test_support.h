#pragma once
// Test fixture of the reflection probes: the render test start-up (which makes the probe
// manager with the render settings' class), quality settings whose current level has realtime
// probes on, and probes on active entities at a position, listed by the manager.

#include <gtest/gtest.h>

#include "core/startup/global_run_flag.h"
#include "objects/entity.h"
#include "objects/global_manager_table.h"
#include "objects/transform/transform.h"
#include "render/probes/reflection_probe.h"
#include "render/probes/reflection_probe_manager.h"
#include "runtime/quality_settings.h"
#include "tests/render/render_test_support.h"

class ReflectionProbeTest : public RenderTest {
protected:
    void RegisterTestClasses() override { QualitySettings::RegisterClass(); }

    void SetUp() override
    {
        RenderTest::SetUp();
        // A running player: a probe that is loaded renders only when realtime and refreshed on
        // load, so the tests' own requests are the only ones queued.
        savedRunFlag = GetGlobalFlag();
        SetGlobalFlag(true);
        quality = Produce<QualitySettings>();
        quality->Reset();
        quality->SetRenderOptionC(true);
        SetGlobalManager(QualitySettings::Slot, quality);
        manager = ReflectionProbeManager::Get();
        ASSERT_NE(manager, nullptr);
    }

    void TearDown() override
    {
        SetGlobalManager(QualitySettings::Slot, nullptr);
        SetGlobalFlag(savedRunFlag);
        RenderTest::TearDown();
    }

    // A reset, enabled probe on an active entity at position, in the manager's list.
    ReflectionProbe* MakeProbe(const Vector3f& position = {}, const Vector3f& boxSize = {10, 10, 10})
    {
        Entity* entity = Produce<Entity>();
        entity->SetActive(true);
        Transform* transform = Produce<Transform>();
        transform->Reset();
        entity->AddComponentInternal(transform);
        transform->SetPosition(position);
        auto* probe = Produce<ReflectionProbe>();
        probe->Reset();
        probe->boxSize = boxSize;
        entity->AddComponentInternal(probe);
        probe->UpdateManagerState();
        return probe;
    }

    QualitySettings* quality = nullptr;
    ReflectionProbeManager* manager = nullptr;
    bool savedRunFlag = false;
};
