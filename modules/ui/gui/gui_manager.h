#pragma once
// GUIManager: the immediate-mode GUI's dispatcher. Once per frame (frame hook GuiInputPump) it
// runs every queued input event through the GUI behaviours and windows of the event's display,
// lowest depth first, and erases the events they used; after each display's rendering (the
// DisplayPass hook) it runs a repaint event through the same clients, highest depth first.
// Windows take their turn at the client of depth above 0 nearest to 0 (or the last one); a
// modal window gets input first and paints last.
//
// The behaviour list holds the GUI behaviours' list nodes (the script bridge links them through
// the module interface; a behaviour unlinks itself). The per-display saved slices keep keyboard
// focus, named controls and windows between dispatches. One manager per process, made at module
// initialise. Main thread only, no locks.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "modules/ui/gui/gui_state.h"
#include "objects/behaviour_update_list.h"
#include "runtime/input_event.h"

// A GUI method's call: the caller's data, the layout mode, a second integer and the display;
// answers whether the event was used.
using GUICallFunction = bool (*)(void* userData, int32_t layoutMode, int32_t second, int32_t display);
// The caller's control bookkeeping.
using GUIObjectStateFunction = BehaviourGUIState* (*)(void* userData);

struct GUIClient {
    int32_t depth;
    void* userData;
    GUICallFunction call;
    GUIObjectStateFunction objectState;
};

// How the dispatcher reads the members of its behaviour list (the owners of the linked nodes).
// The module fills it for script behaviours; tests fill it with fakes.
struct GUIBehaviourAccess {
    int32_t (*displayMask)(void* owner) = nullptr;
    bool (*usesLayout)(void* owner) = nullptr;
    GUICallFunction call = nullptr;
    GUIObjectStateFunction objectState = nullptr;
};

class GUIManager {
public:
    // ---- The singleton ------------------------------------------------------------------------
    static GUIManager* Get();
    static void Create();
    // Frees the saved slices' window managers and named controls, then the manager.
    static void Destroy();

    // Frame hook GuiInputPump and the DisplayPass hook.
    static void FrameHook();
    static void RepaintDisplay(int32_t display);

    // ---- Dispatch -------------------------------------------------------------------------------
    void ProcessInputEvents();
    void Repaint(int32_t display);
    // Runs one event on its display; the event then carries the final type (Used when used).
    // An event of a display outside 0..7 is not dispatched (one report) and stays unused.
    void DispatchEvent(InputEvent& event, bool isInput);

    // ---- The behaviour list ------------------------------------------------------------------------
    void LinkBehaviour(UpdateListNode* node);
    void SetBehaviourAccess(const GUIBehaviourAccess& access) { behaviourAccess = access; }
    static GUIBehaviourAccess ScriptBehaviourAccess();

    // ---- Per-display values served to bindings ---------------------------------------------------------
    float GetLastInputTime(int32_t display) const;
    void SetDisplayFlag(int32_t display, uint8_t value);
    uint8_t GetDisplayFlag(int32_t display) const;
    bool LastEventUsed() const { return lastEventUsed != 0; }
    GUISavedSlice& SavedSlice(int32_t display) { return savedSlices[display]; }
    uint32_t ClientCount() const { return clients.Size(); }

    // The notice that the GUI used an event (the core script classes' method); may stay null.
    using GuiUsedNotice = void (*)();
    void SetGuiUsedNotice(GuiUsedNotice notice) { guiUsedNotice = notice; }

    GUIManager();
    ~GUIManager();
    GUIManager(const GUIManager&) = delete;
    GUIManager& operator=(const GUIManager&) = delete;

private:
    struct Caller {
        void* userData;
        GUICallFunction call;
        GUIObjectStateFunction objectState;
    };

    void CloseListGaps();
    void RunInput(GUIState& state, bool hasModal, bool usedEarly, int32_t rememberedType, int32_t display);
    void RunRepaint(GUIState& state, bool hasModal, int32_t display);
    void CycleFocus(GUIState& state, int32_t direction);

    UpdateGroup behaviours;
    GUIBehaviourAccess behaviourAccess;
    uint8_t lastEventUsed = 0;
    uint8_t displayFlags[GUIDisplayCount] = {};
    DynamicArray<GUIClient> clients{Label72};
    DynamicArray<Caller> callers{Label93};
    DynamicArray<uint32_t> usedIndices{Label68};
    float lastInputTime[GUIDisplayCount] = {};
    InputEvent lastEvents[GUIDisplayCount];
    GUISavedSlice savedSlices[GUIDisplayCount];
    GuiUsedNotice guiUsedNotice = nullptr;
};
