#pragma once
// ProjectSettings (persistent id 129, base GlobalManager): the build-wide settings in global
// manager slot 0, loaded first from the global managers file. GetProjectSettings answers
// null before that, and every reader treats null as absent settings.
//
// The serialized fields live in ProjectSettingsFields, whose default member values are the
// defaults of Reset; Fields lists them in stream order, the order of every transfer context,
// with the alignments of the stored layout. The stream ends with settingsFlag47, unaligned.
// aspectRatios is held in table order (entry 0: every ratio outside the table) but stored
// as entries 1, 2, 3, 4 and then 0. Seven fields have a former name (FormerNames), which the
// class's Initialise callback registers so that the read by name accepts either name.
//
// The fields named settingsFlagNN, settingsValueNN, settingsText1, settingsText2 and
// settingsObject have no reader in the runtime; they are carried through every transfer
// with their defaults. No field holds the colour space that the colour conversions ask for;
// the stored layout has none, so that question stays unanswered here.
//
// Through RuntimeServiceSlots the settings set the platform cursor (when a graphics device
// exists) and through the core's ProjectSettingsSlots (InstallProjectSettingsSlots) the core
// reads logToFile, companyName and productName; the class's Initialise callback installs
// both. Main thread.

#include <cstdint>
#include <vector>

#include "core/containers/core_string.h"
#include "core/containers/dynamic_array.h"
#include "core/memory/stl_allocator.h"
#include "math/color.h"
#include "objects/manager_object.h"
#include "objects/object_ref.h"
#include "core/transfer/field_list.h"

// The splash screen's stored settings.
struct SplashSettings {
    static constexpr const char* TypeName = "SplashSettings";
    static constexpr int32_t Version = 0;
    static constexpr float UnitValue = 1.0f;
    static constexpr ColorRGBAf DefaultBackgroundColour{0.1f, 0.1f, 0.12f, 1.0f};

    struct Logo {
        static constexpr const char* TypeName = "SplashLogo";
        static constexpr int32_t Version = 0;
        static constexpr uint32_t MinimumStreamSize = 16;

        ObjectRef sprite;
        float duration = 0.0f;

        template <class Visitor>
        void Fields(Visitor& visitor)
        {
            visitor.Ref("sprite", "ObjectRef<Sprite>", sprite);
            visitor.Float("duration", duration);
            visitor.Align();
        }
    };
    using Logos = std::vector<Logo, StlAllocator<Logo, LabelCoreRecords>>;

    ColorRGBAf backgroundColour = DefaultBackgroundColour;
    uint8_t splashEnabled = 1;
    uint8_t showEngineLogo = 1;
    float overlayOpacity = UnitValue;
    int32_t animationMode = 1;
    int32_t logoStyle = 1;
    int32_t splashOption = 0;
    float backgroundZoomSpeed = UnitValue;
    float logoZoomSpeed = UnitValue;
    float landscapeZoom = UnitValue;
    float portraitZoom = UnitValue;
    // x, y, width, height.
    float landscapeUvRect[4] = {0.0f, 0.0f, UnitValue, UnitValue};
    float portraitUvRect[4] = {0.0f, 0.0f, UnitValue, UnitValue};
    Logos logos;
    ObjectRef landscapeBackground;
    ObjectRef portraitBackground;
    ObjectRef stereoSplashObject;

    // Read zooms below 0 become 0 (NaN as well).
    void ClampZooms();
    void AfterRead() { ClampZooms(); }

    template <class Visitor>
    void Fields(Visitor& visitor);
};

// Which screen aspect ratios are allowed: entry 0 every ratio outside the table, entries 1 to
// 4 the ratios of ProjectSettings::AspectRatioTable. Stored as entries 1, 2, 3, 4, then 0.
struct AspectRatioFlags {
    static constexpr const char* TypeName = "AspectRatios";
    static constexpr int32_t Version = 0;
    static constexpr int32_t Count = 5;

    uint8_t flags[Count] = {1, 1, 1, 1, 1};

    uint8_t& operator[](int32_t index) { return flags[index]; }
    uint8_t operator[](int32_t index) const { return flags[index]; }

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Bool("ratio1", flags[1]);
        visitor.Bool("ratio2", flags[2]);
        visitor.Bool("ratio3", flags[3]);
        visitor.Bool("ratio4", flags[4]);
        visitor.Bool("otherRatios", flags[0]);
    }
};

// The serialized fields, with the defaults of ProjectSettings::Reset.
struct ProjectSettingsFields {
    static constexpr int32_t OptionValueCount = 6;
    static constexpr const char* DefaultSettingsText1 = "default-settings-text-1";  // 23 characters
    static constexpr const char* DefaultSettingsText2 = "1.0";

    struct Guid {
        static constexpr const char* TypeName = "GUID";
        static constexpr int32_t Version = 0;
        uint32_t data[4] = {0, 0, 0, 0};
        template <class Visitor>
        void Fields(Visitor& visitor)
        {
            visitor.UInt32("data[0]", data[0]);
            visitor.UInt32("data[1]", data[1]);
            visitor.UInt32("data[2]", data[2]);
            visitor.UInt32("data[3]", data[3]);
        }
    };

    ProjectSettingsFields();

    Guid projectGuid;
    uint8_t settingsFlag01 = 0;
    int32_t settingsValue01 = 4;
    int32_t settingsValue02 = 2;
    uint8_t settingsFlag02 = 0;
    int32_t settingsValue03 = 60;
    CoreString companyName;
    CoreString productName;
    ObjectRef defaultCursor;
    float cursorHotspot[2] = {0.0f, 0.0f};
    SplashSettings splashSettings;
    ObjectRef settingsObject;
    int32_t defaultScreenWidth = 1024;
    int32_t defaultScreenHeight = 768;
    int32_t alternateScreenWidth = 960;
    int32_t alternateScreenHeight = 600;
    int32_t settingsValue04 = 0;
    int32_t settingsValue05 = 0;  // kept at 0 or 1
    uint8_t settingsFlag03 = 1;
    uint8_t settingsFlag04 = 0;
    // The six stack-trace styles copied into the log's table at load.
    DynamicArray<int32_t> globalOptionValues{LabelCoreRecords};
    int32_t settingsValue06 = -1;
    int32_t settingsValue07 = -1;
    int32_t settingsValue08 = -1;
    int32_t settingsValue09 = 0;
    int32_t settingsValue10 = 1;
    uint8_t settingsFlag05 = 1;
    uint8_t settingsFlag06 = 1;
    uint8_t settingsFlag07 = 1;
    uint8_t settingsFlag08 = 1;
    uint8_t settingsFlag09 = 1;
    uint8_t settingsFlag10 = 1;
    uint8_t settingsFlag11 = 1;
    uint8_t settingsFlag12 = 0;
    uint8_t defaultIsFullScreen = 1;
    uint8_t useNativeResolutionWhenFullScreen = 1;
    uint8_t runInBackground = 0;
    uint8_t settingsFlag13 = 0;
    uint8_t settingsFlag14 = 0;
    uint8_t settingsFlag15 = 0;
    uint8_t settingsFlag16 = 1;
    uint8_t logToFile = 1;
    uint8_t settingsFlag17 = 0;
    uint8_t settingsFlag18 = 0;
    uint8_t settingsFlag19 = 0;
    uint8_t settingsFlag20 = 0;
    uint8_t meshOptionFlag = 0;
    uint8_t graphicsOptionFlag = 0;
    uint8_t settingsFlag21 = 0;
    uint8_t settingsFlag22 = 0;
    uint8_t settingsFlag23 = 0;
    uint8_t settingsFlag24 = 0;
    uint8_t settingsFlag25 = 0;
    uint8_t settingsFlag26 = 0;
    uint8_t settingsFlag27 = 1;
    int32_t settingsValue11 = 0;
    int32_t settingsValue12 = 2;
    int32_t settingsValue13 = 1;
    int32_t settingsValue14 = 1;
    uint32_t settingsValue15 = 0;
    uint8_t settingsFlag28 = 0;
    uint8_t settingsFlag29 = 0;
    uint8_t settingsFlag30 = 0;
    uint8_t settingsFlag31 = 0;
    uint8_t settingsFlag32 = 1;
    uint8_t settingsFlag33 = 0;
    uint8_t settingsFlag34 = 0;
    uint8_t settingsFlag35 = 0;
    int32_t settingsValue16 = 0;
    int32_t settingsValue17 = 0;
    int32_t settingsValue18 = 1;
    int32_t settingsValue19 = 0;
    int32_t settingsValue20 = 0;
    uint8_t settingsFlag36 = 1;
    int32_t settingsValue21 = 0;
    int32_t settingsValue22 = 1;
    uint8_t settingsFlag37 = 0;
    uint8_t settingsFlag38 = 0;
    uint8_t settingsFlag39 = 0;
    uint8_t settingsFlag40 = 0;
    uint8_t settingsFlag41 = 0;
    uint8_t settingsFlag42 = 1;
    int32_t settingsValue23 = 0;
    AspectRatioFlags aspectRatios;
    CoreString settingsText1{DefaultSettingsText1};
    CoreString settingsText2{DefaultSettingsText2};
    DynamicArray<ObjectRef> referencedObjects{LabelCoreRecords};
    int32_t settingsValue24 = 0;
    uint8_t settingsFlag43 = 1;
    uint8_t settingsFlag44 = 0;
    uint8_t settingsFlag45 = 0;
    uint8_t settingsFlag46 = 0;
    CoreString identifierText1;
    CoreString identifierText2;
    CoreString identifierText3;
    uint8_t settingsFlag47 = 0;

    template <class Visitor>
    void Fields(Visitor& visitor);
};

class ProjectSettings : public GlobalManager, public ProjectSettingsFields {
public:
    static constexpr int32_t PersistentId = 129;
    static constexpr int32_t Slot = 0;
    static constexpr const char* ClassName = "ProjectSettings";
    // (former name, current name) of the seven renamed fields.
    static constexpr const char* FormerNames[7][2] = {
        {"secondaryScreenWidth", "alternateScreenWidth"}, {"secondaryScreenHeight", "alternateScreenHeight"},
        {"settingsValueFour", "settingsValue04"},          {"settingsFlagFourteen", "settingsFlag14"},
        {"settingsFlagSixteen", "settingsFlag16"},         {"settingsTextOne", "settingsText1"},
        {"settingsTextTwo", "settingsText2"},
    };
    // The width-to-height ratios of aspectRatios entries 1 to 4, and how near a screen's
    // ratio must come to one of them (single precision).
    static constexpr float AspectRatioTable[AspectRatioFlags::Count] = {0.0f, 4.0f / 3.0f, 5.0f / 4.0f, 16.0f / 10.0f,
                                                                 16.0f / 9.0f};
    static constexpr float AspectRatioEpsilon = 0.01f;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    ProjectSettings(MemoryLabel label, CreateMode mode) : GlobalManager(label, mode) {}

    // The defaults of ProjectSettingsFields.
    void Reset() override;
    // settingsValue05 into 0..1; globalOptionValues exactly six entries, added ones 1.
    void CheckConsistency();
    void AfterRead() override { CheckConsistency(); }
    // Modes 1 and 2 set the platform cursor when a graphics device exists; every mode then
    // copies the six globalOptionValues into the log's stack-trace style table.
    void OnLoaded(LoadMode mode) override;
    void WillDestroy() override;

    bool IsAspectRatioAllowed(int32_t width, int32_t height) const;
    const SplashSettings& GetSplashSettings() const { return splashSettings; }
    // SetPlatformCursor with defaultCursor (dereferenced) and cursorHotspot; nothing when no
    // graphics device exists.
    void ApplyDefaultCursor() const;
    // How stereo cameras render: 1 single pass, 2 instancing, anything else one render per eye.
    // The stored layout holds no such field; the VR module sets it when it starts.
    int32_t GetStereoRenderingPath() const { return stereoRenderingPath; }
    void SetStereoRenderingPath(int32_t path) { stereoRenderingPath = path; }

    // ---- Stored fields -----------------------------------------------------------------------
    // The list of ProjectSettingsFields; the splash settings clamp their zooms after every read.
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        ProjectSettingsFields::Fields(visitor);
    }
    // After every remap, including one that only collects references: the splash zooms are
    // clamped and settingsValue12 0 becomes 1.
    void AfterEveryRemap();

private:
    // Registers the former names and fills the core's ProjectSettingsSlots.
    static void Initialise();
    static void ApplyLoadedCursor();

    int32_t stereoRenderingPath = 0;
};

// The settings in global manager slot 0, or null before they are loaded.
ProjectSettings* GetProjectSettings();
// Fills the core's ProjectSettingsSlots from GetProjectSettings (logToFile, companyName,
// productName); with no settings loaded the core sees them as absent. The runtime owns the
// record: the class's Initialise installs it, the engine's shut-down uninstalls it.
void InstallProjectSettingsSlots();
void UninstallProjectSettingsSlots();

// ===== Field lists =====

template <class Visitor>
void SplashSettings::Fields(Visitor& visitor)
{
    float* const colour[4] = {&backgroundColour.r, &backgroundColour.g, &backgroundColour.b, &backgroundColour.a};
    visitor.Floats("backgroundColour", FieldList::ColourType, colour, FieldList::ColourNames);
    visitor.Bool("splashEnabled", splashEnabled);
    visitor.Bool("showEngineLogo", showEngineLogo);
    visitor.Align();
    visitor.Float("overlayOpacity", overlayOpacity);
    visitor.Int32("animationMode", animationMode);
    visitor.Int32("logoStyle", logoStyle);
    visitor.Int32("splashOption", splashOption);
    visitor.Align();
    visitor.Float("backgroundZoomSpeed", backgroundZoomSpeed);
    visitor.Float("logoZoomSpeed", logoZoomSpeed);
    visitor.Float("landscapeZoom", landscapeZoom);
    visitor.Float("portraitZoom", portraitZoom);
    float* const landscape[4] = {&landscapeUvRect[0], &landscapeUvRect[1], &landscapeUvRect[2], &landscapeUvRect[3]};
    visitor.Floats("landscapeUvRect", FieldList::RectType, landscape, FieldList::RectNames);
    float* const portrait[4] = {&portraitUvRect[0], &portraitUvRect[1], &portraitUvRect[2], &portraitUvRect[3]};
    visitor.Floats("portraitUvRect", FieldList::RectType, portrait, FieldList::RectNames);
    visitor.RecordArray("logos", logos, "the splash logos");
    visitor.Ref("landscapeBackground", "ObjectRef<Sprite>", landscapeBackground);
    visitor.Ref("portraitBackground", "ObjectRef<Sprite>", portraitBackground);
    visitor.Ref("stereoSplashObject", "ObjectRef<Object>", stereoSplashObject);
}

// Each field's stored name is its member's name.
#define PROJECT_SETTINGS_FIELD(kind, member) visitor.kind(#member, member)
#define PROJECT_SETTINGS_TEXT(member) \
    visitor.String(#member, member);    \
    visitor.Align()

template <class Visitor>
void ProjectSettingsFields::Fields(Visitor& visitor)
{
    visitor.Record("projectGuid", projectGuid);
    PROJECT_SETTINGS_FIELD(Bool, settingsFlag01);
    visitor.Align();
    PROJECT_SETTINGS_FIELD(Int32, settingsValue01);
    PROJECT_SETTINGS_FIELD(Int32, settingsValue02);
    PROJECT_SETTINGS_FIELD(Bool, settingsFlag02);
    visitor.Align();
    PROJECT_SETTINGS_FIELD(Int32, settingsValue03);
    visitor.Align();
    PROJECT_SETTINGS_TEXT(companyName);
    PROJECT_SETTINGS_TEXT(productName);
    visitor.Ref("defaultCursor", "ObjectRef<Texture>", defaultCursor);
    float* const hotspot[2] = {&cursorHotspot[0], &cursorHotspot[1]};
    visitor.Floats("cursorHotspot", FieldList::Vector2Type, hotspot, FieldList::Vector2Names);
    visitor.Record("splashSettings", splashSettings);
    visitor.Ref("settingsObject", "ObjectRef<Object>", settingsObject);
    PROJECT_SETTINGS_FIELD(Int32, defaultScreenWidth);
    PROJECT_SETTINGS_FIELD(Int32, defaultScreenHeight);
    PROJECT_SETTINGS_FIELD(Int32, alternateScreenWidth);
    PROJECT_SETTINGS_FIELD(Int32, alternateScreenHeight);
    PROJECT_SETTINGS_FIELD(Int32, settingsValue04);
    PROJECT_SETTINGS_FIELD(Int32, settingsValue05);
    PROJECT_SETTINGS_FIELD(Bool, settingsFlag03);
    PROJECT_SETTINGS_FIELD(Bool, settingsFlag04);
    visitor.Align();
    PROJECT_SETTINGS_FIELD(Int32Array, globalOptionValues);
    PROJECT_SETTINGS_FIELD(Int32, settingsValue06);
    PROJECT_SETTINGS_FIELD(Int32, settingsValue07);
    PROJECT_SETTINGS_FIELD(Int32, settingsValue08);
    PROJECT_SETTINGS_FIELD(Int32, settingsValue09);
    PROJECT_SETTINGS_FIELD(Int32, settingsValue10);
    PROJECT_SETTINGS_FIELD(Bool, settingsFlag05);
    PROJECT_SETTINGS_FIELD(Bool, settingsFlag06);
    PROJECT_SETTINGS_FIELD(Bool, settingsFlag07);
    PROJECT_SETTINGS_FIELD(Bool, settingsFlag08);
    PROJECT_SETTINGS_FIELD(Bool, settingsFlag09);
    PROJECT_SETTINGS_FIELD(Bool, settingsFlag10);
    PROJECT_SETTINGS_FIELD(Bool, settingsFlag11);
    PROJECT_SETTINGS_FIELD(Bool, settingsFlag12);
    visitor.Align();
    PROJECT_SETTINGS_FIELD(Bool, defaultIsFullScreen);
    PROJECT_SETTINGS_FIELD(Bool, useNativeResolutionWhenFullScreen);
    PROJECT_SETTINGS_FIELD(Bool, runInBackground);
    PROJECT_SETTINGS_FIELD(Bool, settingsFlag13);
    PROJECT_SETTINGS_FIELD(Bool, settingsFlag14);
    PROJECT_SETTINGS_FIELD(Bool, settingsFlag15);
    PROJECT_SETTINGS_FIELD(Bool, settingsFlag16);
    PROJECT_SETTINGS_FIELD(Bool, logToFile);
    PROJECT_SETTINGS_FIELD(Bool, settingsFlag17);
    PROJECT_SETTINGS_FIELD(Bool, settingsFlag18);
    PROJECT_SETTINGS_FIELD(Bool, settingsFlag19);
    PROJECT_SETTINGS_FIELD(Bool, settingsFlag20);
    PROJECT_SETTINGS_FIELD(Bool, meshOptionFlag);
    PROJECT_SETTINGS_FIELD(Bool, graphicsOptionFlag);
    PROJECT_SETTINGS_FIELD(Bool, settingsFlag21);
    PROJECT_SETTINGS_FIELD(Bool, settingsFlag22);
    PROJECT_SETTINGS_FIELD(Bool, settingsFlag23);
    PROJECT_SETTINGS_FIELD(Bool, settingsFlag24);
    PROJECT_SETTINGS_FIELD(Bool, settingsFlag25);
    PROJECT_SETTINGS_FIELD(Bool, settingsFlag26);
    PROJECT_SETTINGS_FIELD(Bool, settingsFlag27);
    visitor.Align();
    PROJECT_SETTINGS_FIELD(Int32, settingsValue11);
    PROJECT_SETTINGS_FIELD(Int32, settingsValue12);
    PROJECT_SETTINGS_FIELD(Int32, settingsValue13);
    PROJECT_SETTINGS_FIELD(Int32, settingsValue14);
    visitor.Align();
    PROJECT_SETTINGS_FIELD(UInt32, settingsValue15);
    PROJECT_SETTINGS_FIELD(Bool, settingsFlag28);
    visitor.Align();
    PROJECT_SETTINGS_FIELD(Bool, settingsFlag29);
    visitor.Align();
    PROJECT_SETTINGS_FIELD(Bool, settingsFlag30);
    visitor.Align();
    PROJECT_SETTINGS_FIELD(Bool, settingsFlag31);
    PROJECT_SETTINGS_FIELD(Bool, settingsFlag32);
    PROJECT_SETTINGS_FIELD(Bool, settingsFlag33);
    PROJECT_SETTINGS_FIELD(Bool, settingsFlag34);
    PROJECT_SETTINGS_FIELD(Bool, settingsFlag35);
    visitor.Align();
    PROJECT_SETTINGS_FIELD(Int32, settingsValue16);
    PROJECT_SETTINGS_FIELD(Int32, settingsValue17);
    PROJECT_SETTINGS_FIELD(Int32, settingsValue18);
    PROJECT_SETTINGS_FIELD(Int32, settingsValue19);
    PROJECT_SETTINGS_FIELD(Int32, settingsValue20);
    PROJECT_SETTINGS_FIELD(Bool, settingsFlag36);
    visitor.Align();
    PROJECT_SETTINGS_FIELD(Int32, settingsValue21);
    PROJECT_SETTINGS_FIELD(Int32, settingsValue22);
    PROJECT_SETTINGS_FIELD(Bool, settingsFlag37);
    PROJECT_SETTINGS_FIELD(Bool, settingsFlag38);
    PROJECT_SETTINGS_FIELD(Bool, settingsFlag39);
    PROJECT_SETTINGS_FIELD(Bool, settingsFlag40);
    PROJECT_SETTINGS_FIELD(Bool, settingsFlag41);
    PROJECT_SETTINGS_FIELD(Bool, settingsFlag42);
    visitor.Align();
    PROJECT_SETTINGS_FIELD(Int32, settingsValue23);
    visitor.Record("aspectRatios", aspectRatios);
    visitor.Align();
    PROJECT_SETTINGS_TEXT(settingsText1);
    PROJECT_SETTINGS_TEXT(settingsText2);
    visitor.RefArray("referencedObjects", referencedObjects, "the referenced objects of the project settings");
    PROJECT_SETTINGS_FIELD(Int32, settingsValue24);
    PROJECT_SETTINGS_FIELD(Bool, settingsFlag43);
    PROJECT_SETTINGS_FIELD(Bool, settingsFlag44);
    visitor.Align();
    PROJECT_SETTINGS_FIELD(Bool, settingsFlag45);
    visitor.Align();
    PROJECT_SETTINGS_FIELD(Bool, settingsFlag46);
    visitor.Align();
    visitor.Align();
    PROJECT_SETTINGS_TEXT(identifierText1);
    PROJECT_SETTINGS_TEXT(identifierText2);
    PROJECT_SETTINGS_TEXT(identifierText3);
    PROJECT_SETTINGS_FIELD(Bool, settingsFlag47);  // last: no alignment after it
}

#undef PROJECT_SETTINGS_FIELD
#undef PROJECT_SETTINGS_TEXT
