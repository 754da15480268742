#pragma once
// The GUI window scene that the sample writer stores with -gui-window-scene: the lit cube of the
// camera frame tests (lit, from the front, by one white directional light, in a flat ambient)
// seen by a camera that draws into the screen's upper-left 320 x 240 pixels, and one behaviour
// of the sample's GUI script (tests/player/csharp/GUIWindowSample.cs) whose stored fields are
// the five styles its GUI method draws with. The styles' backgrounds are small point-filtered
// textures stored in the scene: a nine-sliced window frame, the button, the toggle off and on,
// and the scroll area's stripes. The camera's corner of the frame is the GUI window frame test's
// picture: the window's title, a label, a button, a toggle and a clipped scroll area inside the
// window and a label outside it, over the cube.

#include <array>
#include <cstdint>

#include "math/color.h"
#include "math/quaternion.h"
#include "math/vector3.h"
#include "modules/ui/gui_control_style.h"
#include "tools/lit_scene.h"

namespace GUIWindowScene {
constexpr const char* Option = "-gui-window-scene";
constexpr const char* AssemblyName = "GUIWindowSample.dll";
constexpr const char* BehaviourNamespace = "Sample";
constexpr const char* BehaviourClass = "GUIWindowMenu";

// The frame the camera draws and the GUI covers, at the screen's upper-left corner.
constexpr int32_t FrameWidth = 320;
constexpr int32_t FrameHeight = 240;

// The camera's clear colour and the light's colour and turn.
inline const ColorRGBAf Background{0.10f, 0.12f, 0.16f, 1.0f};
inline const ColorRGBAf LightColor{1.0f, 1.0f, 1.0f, 1.0f};
inline Quaternionf LightRotation() { return LitScene::AxisAngle(Vector3f(0, 1, 0), -70.0f); }

// A light frame two texels wide around a translucent dark inside, nine-sliced with borders of 2.
constexpr ColorRGBA32 FrameTexel{200, 205, 215, 255};
constexpr ColorRGBA32 InsideTexel{48, 52, 64, 235};
constexpr int32_t WindowTextureSide = 6;
inline std::array<ColorRGBA32, 36> WindowTexels()
{
    std::array<ColorRGBA32, 36> texels;
    texels.fill(FrameTexel);
    for (const int32_t index : {14, 15, 20, 21})
        texels[size_t(index)] = InsideTexel;
    return texels;
}
constexpr ColorRGBA32 ButtonTexel{90, 110, 150, 255};
constexpr ColorRGBA32 ToggleOffTexel{110, 40, 40, 255};
constexpr ColorRGBA32 ToggleOnTexel{40, 150, 70, 255};
constexpr ColorRGBA32 StripeTexel{230, 180, 60, 255};

// The styles' background textures by their instance ids.
struct Backgrounds {
    int32_t window = 0;
    int32_t button = 0;
    int32_t toggleOff = 0;
    int32_t toggleOn = 0;
    int32_t stripe = 0;
};

// The script's stored fields, in the order the script class declares them.
struct Styles {
    GUIControlStyle window, label, button, toggle, stripe;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Record("windowStyle", window);
        visitor.Record("labelStyle", label);
        visitor.Record("buttonStyle", button);
        visitor.Record("toggleStyle", toggle);
        visitor.Record("stripeStyle", stripe);
    }
};

// Alignment 1 puts the window's title at the upper centre, 3 a label's text at the middle left,
// 4 a button's at the centre.
inline Styles MakeStyles(const Backgrounds& textures)
{
    Styles styles;
    GUIControlStyle& window = styles.window;
    window.normal.background.instanceId = textures.window;
    window.onNormal = window.normal;
    window.normal.textColor = window.onNormal.textColor = ColorRGBAf(0.95f, 0.9f, 0.6f, 1.0f);
    window.border = EdgeInsets{2, 2, 2, 2};
    window.padding = EdgeInsets{6, 6, 4, 6};
    window.alignment = 1;
    styles.label.normal.textColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    styles.label.alignment = 3;
    GUIControlStyle& button = styles.button;
    button.normal.background.instanceId = textures.button;
    button.normal.textColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    button.alignment = 4;
    styles.toggle = button;
    styles.toggle.normal.background.instanceId = textures.toggleOff;
    styles.toggle.onNormal.background.instanceId = textures.toggleOn;
    styles.toggle.onNormal.textColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    GUIControlStyle& stripe = styles.stripe;
    stripe.normal.background.instanceId = textures.stripe;
    stripe.normal.textColor = ColorRGBAf(0.1f, 0.1f, 0.1f, 1.0f);
    stripe.alignment = 3;
    stripe.padding = EdgeInsets{4, 0, 0, 0};
    return styles;
}
}  // namespace GUIWindowScene
