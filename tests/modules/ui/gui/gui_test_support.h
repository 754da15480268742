#pragma once
// Test helper: the GUI's eight display states, its manager and fake GUI behaviours that record
// the order they are called in. Fake behaviours stand where script behaviours would: the manager
// reads them through a GUIBehaviourAccess of fakes. A fake script runtime is installed so that
// windows can hold GC handles of its objects.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "modules/ui/gui/gui_manager.h"
#include "modules/ui/gui/gui_window.h"
#include "runtime/input_event_queue.h"
#include "platform/script_fake/script_fake_runtime.h"

struct FakeGUIBehaviour {
    std::string name;
    int32_t depth = 1;
    int32_t displayMask = 1;
    bool usesLayout = true;
    BehaviourGUIState record;
    UpdateListNode node;
    // Runs inside each call, with the state of the display; answers whether it used the event.
    std::function<bool(GUIState&, int32_t layoutMode)> body;

    FakeGUIBehaviour() : node(reinterpret_cast<EnabledComponent*>(this)) {}
    ~FakeGUIBehaviour() { BehaviourUpdateList::Remove(&node); }
};

// Every call of a fake client or window: its name and the event type it saw.
struct GUICallLog {
    struct Call {
        std::string name;
        int32_t type;
        int32_t layoutMode;
    };
    static std::vector<Call>& Calls()
    {
        static std::vector<Call> calls;
        return calls;
    }
    // The names called while the event had the type.
    static std::vector<std::string> NamesFor(int32_t type)
    {
        std::vector<std::string> names;
        for (const Call& call : Calls())
            if (call.type == type)
                names.push_back(call.name);
        return names;
    }
};

// The dispatcher's access to fake behaviours: each call logs itself, resets the clip stack, runs
// the fake's body between BeginGUI and EndGUI with the fake's depth, and ends the clip stack's event.
inline GUIBehaviourAccess FakeGUIBehaviourAccess()
{
    GUIBehaviourAccess access;
    access.displayMask = [](void* owner) { return reinterpret_cast<FakeGUIBehaviour*>(owner)->displayMask; };
    access.usesLayout = [](void* owner) { return reinterpret_cast<FakeGUIBehaviour*>(owner)->usesLayout; };
    access.call = [](void* owner, int32_t layoutMode, int32_t, int32_t display) {
        FakeGUIBehaviour* fake = reinterpret_cast<FakeGUIBehaviour*>(owner);
        GUIState& state = *GUIState::At(display);
        GUICallLog::Calls().push_back({fake->name, state.Event().type, layoutMode});
        state.clipStack.Reset(state.Event());
        state.BeginGUI(&fake->record);
        state.depth = fake->depth;
        const bool used = fake->body ? fake->body(state, layoutMode) : false;
        state.EndGUI();
        state.clipStack.EndEvent(state.Event());
        return used || state.Event().type == InputEventType::Used;
    };
    access.objectState = [](void* owner) { return &reinterpret_cast<FakeGUIBehaviour*>(owner)->record; };
    return access;
}

class GUIDispatchFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runtime.Install());
        for (int32_t display = 0; display < GUIDisplayCount; ++display)
            ASSERT_TRUE(GUIState::Create(display));
        InstallManager();
        GUIWindowCalls calls;
        calls.callFunction = [](GUIWindow& window, GUIState& state) {
            GUICallLog::Calls().push_back({"window" + std::to_string(window.id), state.Event().type, 1});
            if (WindowBodies().size() > size_t(window.id) && WindowBodies()[window.id])
                WindowBodies()[window.id](window, state);
        };
        GUIWindowManager::SetCalls(calls);
        GUICallLog::Calls().clear();
    }

    // A fresh manager (no behaviours, empty slices) with the fakes' access.
    void InstallManager()
    {
        fakes.clear();
        InputEventQueue::Get().Clear();
        GUIManager::Destroy();
        GUIManager::Create();
        GUIManager::Get()->SetBehaviourAccess(FakeGUIBehaviourAccess());
    }
    void TearDown() override
    {
        fakes.clear();
        GUIManager::Destroy();
        for (int32_t display = 0; display < GUIDisplayCount; ++display)
            GUIState::Destroy(display);
        GUIWindowManager::SetCalls(GUIWindowCalls());
        WindowBodies().clear();
    }

    static FakeGUIBehaviour* Fake(void* owner) { return reinterpret_cast<FakeGUIBehaviour*>(owner); }

    // Window bodies by window id.
    static std::vector<std::function<void(GUIWindow&, GUIState&)>>& WindowBodies()
    {
        static std::vector<std::function<void(GUIWindow&, GUIState&)>> bodies;
        return bodies;
    }
    static void SetWindowBody(int32_t id, std::function<void(GUIWindow&, GUIState&)> body)
    {
        if (WindowBodies().size() <= size_t(id))
            WindowBodies().resize(size_t(id) + 1);
        WindowBodies()[id] = std::move(body);
    }

    FakeGUIBehaviour& AddFake(const std::string& name, int32_t depth)
    {
        fakes.push_back(std::make_unique<FakeGUIBehaviour>());
        FakeGUIBehaviour& fake = *fakes.back();
        fake.name = name;
        fake.depth = depth;
        GUIManager::Get()->LinkBehaviour(&fake.node);
        return fake;
    }

    // A declaration of a window with a function object of the fake runtime.
    GUIWindowDeclaration Window(int32_t id, const Rectf& rect, bool modal = false)
    {
        GUIWindowDeclaration declaration;
        declaration.id = id;
        declaration.rect = rect;
        declaration.function = runtime.NewObject(runtime.CoreClass("Object"));
        declaration.modal = modal;
        return declaration;
    }

    static InputEvent EventAt(int32_t type, float x, float y, int32_t display = 0)
    {
        InputEvent event;
        event.Init(display);
        event.type = type;
        event.pointerPosition = Vector2f(x, y);
        return event;
    }

    ScriptFakeRuntime runtime;
    std::vector<std::unique_ptr<FakeGUIBehaviour>> fakes;
};
