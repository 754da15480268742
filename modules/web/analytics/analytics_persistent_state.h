#pragma once
// AnalyticsPersistentState: the small record the analytics session keeps from one run to the
// next, so that the first run of an installation, a change of the engine or application
// version and a change of the device are recognised, and the configuration download can be
// conditional on the last entity tag. Stored as one JSON object; a stored text that is empty
// or does not parse leaves every field as it was, and a missing member leaves its field.
//
// AnalyticsPrefs keeps 64-bit values in the preference store as unsigned decimal text.

#include <cstdint>

#include "core/containers/core_string.h"

class JsonRead;
class JsonStreamWriter;

namespace AnalyticsStateName {
constexpr const char* ConfigTag = "configTag";
constexpr const char* DeviceInfoHash = "deviceInfoHash";
constexpr const char* Installed = "installed";
constexpr const char* LastEngineVersion = "lastEngineVersion";
constexpr const char* LastAppVersion = "lastAppVersion";
constexpr const char* CustomWindowStart = "customWindowStart";
constexpr const char* CustomWindowCount = "customWindowCount";
}  // namespace AnalyticsStateName

class AnalyticsPersistentState {
public:
    virtual ~AnalyticsPersistentState() = default;
    // Reads the members of the reader's current value (the document's root object).
    virtual void ReadJson(JsonRead& reader);
    // Writes the members into the object the writer has open.
    virtual void WriteJson(JsonStreamWriter& writer) const;

    // Nothing for an empty text; otherwise the document, then ReadJson when it parsed.
    void ParseText(const char* text);
    void ToJsonText(CoreString& out) const;

    CoreString configTag;
    CoreString lastEngineVersion;
    CoreString lastAppVersion;
    uint32_t deviceInfoHash = 0;
    bool installed = false;
    uint64_t customWindowStart = 0;
    uint32_t customWindowCount = 0;
};

namespace AnalyticsPrefs {
void WriteInt64(const char* key, uint64_t value);
// The default when the key is absent or its text is not a whole unsigned decimal number of
// at most 64 bits.
uint64_t ReadInt64(const char* key, uint64_t fallback);
}  // namespace AnalyticsPrefs
