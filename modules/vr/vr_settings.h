#pragma once
// The VR module's settings: the texts it registers its built-in providers under, the command
// line option that overrides the project's device list, and the constants of the device's
// frame protocol. Texts are at most 63 bytes, so each fits a provider record's field.

#include <cstdint>

namespace VRSettings {

// The none device: a name that selects no headset. The none provider registers under it.
inline constexpr const char* NoneDeviceName = "None";
// Its value, split at commas, replaces the project's device list.
inline constexpr const char* DeviceListOption = "vr-devices";

inline constexpr const char* PluginLibraryName = "VendorVR";
inline constexpr const char* PluginLibrarySecondName = "Vendor VR headset";
// A bare name: the plugin loader finds <data folder>/plug/libvendor_vr.so, signed beside it.
inline constexpr const char* PluginLibraryLibrary = "libvendor_vr";
inline constexpr const char* PluginLibraryFourthText = "vendor";
// The vendor library's third tracked object (after the two hands) reports under this name.
inline constexpr const char* PluginTrackedObjectName = "TrackedObject";
// The vendor library's scales: the eye texture scale within [lower, upper], the viewport scale
// within [lower, 1].
inline constexpr float PluginScaleLowerLimit = 0.1f;
inline constexpr float PluginEyeTextureScaleUpperLimit = 2.0f;
inline constexpr const char* StereoDisplayName = "Stereo";
inline constexpr const char* StereoDisplaySecondName = "Stereo display";
inline constexpr const char* SplitScreenName = "Split";
inline constexpr const char* SplitScreenSecondName = "Split screen";
inline constexpr const char* RuntimeName = "RuntimeVR";
inline constexpr const char* RuntimeSecondName = "VR runtime";
// A bare name: the plugin loader finds <data folder>/plug/libvr_runtime.so.
inline constexpr const char* RuntimeLibrary = "libvr_runtime";
// The runtime device's mirror shows this square of each eye: its origin (x and y) and size.
inline constexpr float RuntimeMirrorCropOrigin = 0.05f;
inline constexpr float RuntimeMirrorCropSize = 0.9f;
// A headset refresh rate at or below the minimum is not believed; the default stands in.
inline constexpr float RuntimeMinimumRefreshRate = 20.0f;
inline constexpr float RuntimeDefaultRefreshRate = 90.0f;

// Scales that differ by less than this are the same scale; a camera rect is the whole eye when
// its corners are within it.
inline constexpr float Epsilon = 1e-4f;
// How long the main thread sleeps while the headset keeps the application idle and offers no
// wait of its own.
inline constexpr uint32_t IdleSleepMilliseconds = 10;
// The separation a device without tracking reports as its own.
inline constexpr float FixedStereoSeparation = 0.064f;
// A controller axis at or above this was not reported: the poll presets every axis to 255.
inline constexpr float AxisNotReportedLimit = 250.0f;

// ---- The head-following splash while the first scene loads ----------------------------------
// The built-in splash keeps its image up at least this long, over this grey (alpha 1).
inline constexpr float SplashMinimumSeconds = 2.0f;
inline constexpr float SplashBackgroundGrey = 0.1f;
inline constexpr float SplashDistance = 1.0f;
// A headset that shows the image as a layer of its own gets a quad this much wider.
inline constexpr float SplashPlacedWidthFactor = 1.5f;
inline constexpr const char* SplashCameraName = "VR Splash Camera";
inline constexpr const char* SplashQuadName = "VR Splash Image";
inline constexpr const char* SplashDefaultTextureName = "SplashLogo.tex";
inline constexpr const char* SplashQuadMeshName = "Quad.mesh";
inline constexpr const char* SplashShaderName = "UI-Default.shader";
inline constexpr const char* SplashTextureProperty = "_MainTex";
// The lazy follow: below the threshold (degrees) the quad speeds up by gain per degree of lag,
// above it by the maximum; the slerp parameter and its rate stay within [lower, maximum].
inline constexpr float SplashFollowGain = 0.05f;
inline constexpr float SplashFollowThresholdDegrees = 20.0f;
inline constexpr float SplashFollowLowerLimit = 0.0f;
inline constexpr float SplashFollowMaximum = 1.0f;

}  // namespace VRSettings
