#pragma once
// DeviceInfoEvent: the description of the device that the session queues whenever the
// device's identity (its system text, the application and engine versions, two platform
// flags and the VR device) changes, or a raw report that another part of the engine hands
// the session. The identity is hashed (identityHash) so that the next run can tell whether
// anything changed without storing the identity itself.

#include <cstdint>

#include "core/containers/core_string.h"
#include "core/text/string_utilities.h"
#include "modules/web/analytics/analytics_event.h"

namespace DeviceInfoJsonName {
constexpr const char* RawText = "raw";
constexpr const char* RawFlag = "raw_flag";
constexpr const char* SystemText1 = "os";
constexpr const char* AppVersion = "app_version";
constexpr const char* EngineVersion = "engine_version";
constexpr const char* PlatformFlag = "platform_flag";
constexpr const char* BuildFlag = "debug_build";
constexpr const char* VrText1 = "vr_device_name";
constexpr const char* VrText2 = "vr_device_model";
constexpr const char* RuntimeTexts = "vr_devices";
constexpr const char* IdentityHash = "device_info_hash";
constexpr const char* PlatformName = "platform";
constexpr const char* SystemText4 = "machine";
constexpr const char* SystemText2 = "processor";
constexpr const char* SystemNumber1 = "processor_count";
constexpr const char* SystemNumber2 = "memory_mb";
constexpr const char* SystemNumber3 = "processor_mhz";
constexpr const char* CapsValueB = "max_texture_size";
constexpr const char* DesktopMode = "desktop_mode";
constexpr const char* ScreenValue = "screen_value";
constexpr const char* PlatformNumber = "platformid";
constexpr const char* SystemEnumName = "machine_kind";
constexpr const char* PlatformFeatureMask = "platform_features";
constexpr const char* RuntimeFeatureMask = "runtime_features";
constexpr const char* SystemText3 = "deviceid";
constexpr const char* AppIdentifier = "app_identifier";
constexpr const char* PlatformWord = "platform_word";
constexpr const char* InstallerText = "installer";
constexpr const char* RuntimeText = "build_version";
constexpr const char* RuntimeModeWord = "build_mode";
constexpr const char* CapsText1 = "gfx_device";
constexpr const char* CapsText2 = "gfx_vendor";
constexpr const char* CapsText3Short = "gfx_version";
constexpr const char* CapsText4 = "gfx_driver";
constexpr const char* CapsValueA = "gfx_shader_level";
constexpr const char* RendererKind = "gfx_renderer";
constexpr const char* CapsFeatureMaskA = "gfx_features_a";
constexpr const char* CapsFeatureMaskB = "gfx_features_b";
constexpr const char* CapsFeatureMaskC = "gfx_features_c";
}  // namespace DeviceInfoJsonName

class DeviceInfoEvent final : public AnalyticsEvent {
public:
    static constexpr const char* TypeName = "device_info";
    // The identity text that identityHash hashes: system text, versions, two flags (0 or 1),
    // VR name and model.
    static constexpr const char* IdentityFormat = "%s|%s|%s|%d|%d|%s|%s";
    static constexpr uint64_t IdentitySeed = 0x12345678;

    // The identity from the value getters and its hash; the body stays empty. The versions
    // are the ones the session records (the module fills them from the same getters).
    static DeviceInfoEvent ConstructIdentity(const CoreString& engineVersion, const CoreString& appVersion);
    // A raw report: only the text and the code, identityHash 0.
    static DeviceInfoEvent ConstructRaw(const CoreString& text, int32_t code);

    // Low 32 bits of the first half of SpookyHash V2 (both seeds IdentitySeed) of the identity text.
    static uint32_t ComputeIdentityHash(const DeviceInfoEvent& identity);
    void FillBody();
    void WriteJson(JsonStreamWriter& writer) const override;

    // Identity.
    CoreString systemText1;
    CoreString appVersion;
    CoreString engineVersion;
    bool platformFlag = false;
    bool buildFlag = false;
    uint32_t identityHash = 0;
    CoreString vrText1;
    CoreString vrText2;
    // Body.
    CoreStringVector runtimeTexts;
    CoreString platformName;
    CoreString systemText4;
    CoreString systemText2;
    int32_t systemNumber1 = 0;
    int32_t systemNumber2 = 0;
    int32_t systemNumber3 = 0;
    int32_t capsValueB = 0;
    CoreString desktopMode;
    int32_t screenValue = 0;
    int32_t platformNumber = 0;
    CoreString systemEnumName;
    uint32_t platformFeatureMask = 0;
    uint32_t runtimeFeatureMask = 0;
    CoreString systemText3;
    CoreString appIdentifier;
    CoreString platformWord;
    CoreString installerText;
    CoreString runtimeText;
    CoreString runtimeModeWord;
    CoreString capsText1;
    CoreString capsText2;
    CoreString capsText3Short;
    CoreString capsText4;
    int32_t capsValueA = 0;
    int32_t rendererKind = 0;
    uint32_t capsFeatureMaskA = 0;
    uint32_t capsFeatureMaskB = 0;
    uint32_t capsFeatureMaskC = 0;
    // Raw part.
    CoreString rawText;
    int32_t rawFlag = 0;

private:
    DeviceInfoEvent();
};

// The five identity fields the session compares between checks of one process.
struct DeviceInfoKey {
    CoreString systemText1;
    CoreString appVersion;
    CoreString engineVersion;
    bool platformFlag = false;
    bool buildFlag = false;

    // Copies the event's five fields in; answers whether all five were equal before.
    bool TakeFrom(const DeviceInfoEvent& event);
};
