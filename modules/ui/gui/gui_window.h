#pragma once
// GUI windows: movable, overlapping panels whose contents come from a script window function.
// A window is declared anew in every event and lives while it keeps being declared (a layout
// event without its declaration drops it); it keeps its place between events, takes keyboard
// focus and comes to the front when clicked, and can be dragged by a region of its own. At most
// one window is modal: it gets every event first and paints over everything.
//
// One GUIWindowManager per display, made by the display's first declaration and owned by the
// dispatcher's saved slice of that display. The windows' function, pass-through and style objects
// are script GC handles, taken at each declaration and released at the end of every dispatch.
// Main thread only.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "math/color.h"
#include "math/matrix4x4.h"
#include "math/rect.h"
#include "math/vector2.h"
#include "modules/ui/gui/gui_state.h"
#include "scripting/behaviour_gui_state.h"
#include "modules/ui/gui/gui_control_content.h"
#include "platform/script_runtime/script_runtime_handles.h"

struct GUIWindow {
    int32_t id = 0;
    BehaviourGUIState objectState;
    Rectf rect;
    int32_t depth = -1;  // renumbered 0..n-1, front to back, by every sort
    GUIControlContent title;
    uint8_t used = 0;       // declared in the current layout event
    uint8_t moved = 0;      // dragged or moved: the next declaration keeps the rect
    uint8_t forceRect = 0;  // handed to the window function
    ScriptGCHandle function = InvalidScriptGCHandle;
    ScriptGCHandle passThrough = InvalidScriptGCHandle;
    ScriptGCHandle style = InvalidScriptGCHandle;
    uint8_t hasFunction = 0;  // the declaration passed a window function
    ColorRGBAf color, backgroundColor, contentColor;
    Matrix4x4f matrix;
    uint8_t enabled = 1;

    void ReleaseHandles();
};

// What a declaration passes (the script objects as GC-able pointers, null for none).
struct GUIWindowDeclaration {
    int32_t id = 0;
    Rectf rect;
    ScriptObjectPtr function = nullptr;
    const GUIControlContent* title = nullptr;
    ScriptObjectPtr style = nullptr;
    ScriptObjectPtr passThrough = nullptr;
    bool forceRect = false;
    bool modal = false;
};

// How a window's contents run: its script function, and its background style drawing. The module
// fills both (GUIWindowScriptCalls); tests fill them with fakes.
struct GUIWindowCalls {
    void (*callFunction)(GUIWindow& window, GUIState& state) = nullptr;
    void (*drawBackground)(GUIWindow& window, GUIState& state, bool hover, bool on) = nullptr;
};

class GUIWindowManager {
public:
    static void SetCalls(const GUIWindowCalls& calls);

    // ---- Declaration and the dispatcher's passes -------------------------------------------------
    static Rectf DoWindow(GUIState& state, const GUIWindowDeclaration& declaration);
    static void BeginWindows(GUIState& state, bool resetClip, bool noModal);
    static void EndWindows(GUIState& state, bool noModal);
    static void RepaintModalWindow(GUIState& state);
    static void OnGUI(GUIWindow& window, GUIState& state);

    // ---- Focus, order and place -------------------------------------------------------------------
    static void DragWindow(GUIState& state, const Rectf& dragRect);
    static void FocusWindow(GUIState& state, int32_t id);
    static void BringToFront(GUIState& state, int32_t id);
    static void BringToBack(GUIState& state, int32_t id);
    static void MoveWindow(GUIState& state, int32_t id, const Rectf& rect);
    static Rectf GetWindowRect(GUIState& state, int32_t id);
    static Rectf GetBoundingRect(GUIState& state);

    // ---- Queries ---------------------------------------------------------------------------------------
    static bool HasModalWindow(const GUIState& state);
    // The focused window's control record; null when no window has keyboard focus.
    static BehaviourGUIState* FocusedWindowState(GUIState& state);
    static GUIWindow* FocusedWindow(GUIState& state);
    GUIWindow* FindWindow(int32_t id);
    GUIWindow* WindowUnderPointer(GUIState& state);

    void ReleaseHandles();
    // Frees a manager and its windows (a null manager is accepted).
    static void Destroy(GUIWindowManager* manager);

    uint32_t WindowCount() const { return windows.Size(); }
    GUIWindow* WindowAt(uint32_t index) const { return windows[index]; }
    GUIWindow* Modal() const { return modal; }
    int32_t FocusedId() const { return focusedId; }
    GUIWindow* Current() const { return current; }

private:
    void SortWindows();
    void DropWindow(uint32_t index);

    DynamicArray<GUIWindow*> windows{Label93};  // sorted by depth, the front-most first
    int32_t focusedId = -1;
    uint8_t needsSort = 0;
    GUIWindow* current = nullptr;
    GUIWindow* modal = nullptr;  // never in windows
};
