/*
 * Keeps the one process-wide function table and object layout record through which the engine
 * reaches the script runtime. An install passes three gates in turn: no table present, no null
 * entry, and a layout whose offsets fit together. Only then are both records copied and the flag
 * set, so a refused install changes nothing. The getters hand out references to that static
 * storage, and the wrapper offset alone can be changed later, through the same layout check.
 */
#include "platform/script_runtime/script_runtime_api.h"

#include <cassert>
#include <cstdio>

#include "core/log/report.h"

namespace {

// Expanding the entry list keeps these names in enum order, so an entry's numeric value is its
// index here.
constexpr const char* EntryNames[] = {
#define SCRIPT_RUNTIME_NAME(name, result, parameters) #name,
    SCRIPT_RUNTIME_ENTRIES(SCRIPT_RUNTIME_NAME)
#undef SCRIPT_RUNTIME_NAME
};
static_assert(sizeof(EntryNames) / sizeof(EntryNames[0]) == ScriptRuntimeEntryCount);

// Written once at start and read from every attached thread afterwards; the start happens
// before any thread can call a script, so plain storage is enough.
ScriptRuntimeApi installedApi;
ScriptObjectLayout installedLayout;
bool installed = false;

// The first entry left null, or Count when the table is complete.
ScriptRuntimeEntry FirstMissingEntry(const ScriptRuntimeApi& api)
{
    // Counts in step with the list expansion below, so at each check it equals the enum value of
    // the entry being tested; if the third entry is the first null one, two increments have run
    // and the value 2 is returned.
    uint32_t index = 0;
#define SCRIPT_RUNTIME_CHECK(name, result, parameters)        \
    if (api.name == nullptr)                                  \
        return static_cast<ScriptRuntimeEntry>(index);        \
    ++index;
    SCRIPT_RUNTIME_ENTRIES(SCRIPT_RUNTIME_CHECK)
#undef SCRIPT_RUNTIME_CHECK
    return ScriptRuntimeEntry::Count;
}

void ReportInstallRefused(const char* reason, const char* detail)
{
    // A longer text is cut to 255 characters plus the terminator by snprintf.
    char message[256];
    std::snprintf(message, sizeof(message), "The script runtime table is refused: %s%s", reason, detail);
    ReportAt(message, ReportMode::Error);
}

}  // namespace

const char* ScriptRuntimeEntryName(ScriptRuntimeEntry entry)
{
    const uint32_t index = static_cast<uint32_t>(entry);
    // Count itself is out of range too and gives "?".
    return index < ScriptRuntimeEntryCount ? EntryNames[index] : "?";
}

// Tests run in order and the first failure names the reason; the header size comes first because
// later tests compare against it. With 8-byte pointers and a 16-byte header, a string length at 16
// allows units from 20 on, while 18 would overlap the length. An array length at 24 ends at 28,
// but elements must start at 32 to be 8-aligned. A wrapper offset of 0 means not known and passes.
bool ScriptObjectLayoutIsSound(const ScriptObjectLayout& layout, const char** why)
{
    const char* broken = nullptr;
    const auto aligned = [](uint32_t offset, uint32_t size) { return offset % size == 0; };
    if (layout.objectHeaderSize == 0 || !aligned(layout.objectHeaderSize, sizeof(void*)))
        broken = "the object header is empty or not a whole number of words";
    else if (layout.stringLengthOffset < layout.objectHeaderSize || !aligned(layout.stringLengthOffset, 4))
        broken = "the string length lies inside the header or is unaligned";
    else if (layout.stringCharsOffset < layout.stringLengthOffset + 4 || !aligned(layout.stringCharsOffset, 2))
        broken = "the string units overlap the length or are unaligned";
    else if (layout.arrayLengthOffset < layout.objectHeaderSize || !aligned(layout.arrayLengthOffset, 4))
        broken = "the array length lies inside the header or is unaligned";
    else if (layout.arrayDataOffset < layout.arrayLengthOffset + 4 || !aligned(layout.arrayDataOffset, 8))
        broken = "the array elements overlap the length or are unaligned";
    else if (layout.boxedValueOffset < layout.objectHeaderSize || !aligned(layout.boxedValueOffset, 8))
        broken = "the boxed value lies inside the header or is unaligned";
    else if (layout.referenceElementSize != sizeof(void*))
        broken = "a reference is not pointer-sized";
    else if (layout.wrapperNativePointerOffset != 0 &&
             (layout.wrapperNativePointerOffset < layout.objectHeaderSize ||
              !aligned(layout.wrapperNativePointerOffset, sizeof(void*))))
        broken = "the wrapper's native pointer lies inside the header or is unaligned";
    else if (layout.classWordOffset + sizeof(void*) > layout.objectHeaderSize ||
             !aligned(layout.classWordOffset, sizeof(void*)))
        broken = "the class word lies outside the header or is unaligned";
    else if (layout.classRecordClassOffset != ScriptObjectLayout::NoClassRecord &&
             (layout.classRecordClassOffset < 0 ||
              !aligned(static_cast<uint32_t>(layout.classRecordClassOffset), sizeof(void*))))
        broken = "the class lies at a negative or unaligned place of its record";
    // Written on success as well, where it becomes null; callers that need no reason may pass
    // null.
    if (why != nullptr)
        *why = broken;
    return broken == nullptr;
}

bool InstallScriptRuntimeApi(const ScriptRuntimeApi& api, const ScriptObjectLayout& layout)
{
    if (installed) {
        ReportInstallRefused("a table is installed already", "");
        return false;
    }
    const ScriptRuntimeEntry missing = FirstMissingEntry(api);
    if (missing != ScriptRuntimeEntry::Count) {
        ReportInstallRefused("no entry for ", ScriptRuntimeEntryName(missing));
        return false;
    }
    const char* why = nullptr;
    if (!ScriptObjectLayoutIsSound(layout, &why)) {
        ReportInstallRefused("its object layout is unsound: ", why);
        return false;
    }
    installedApi = api;
    installedLayout = layout;
    installed = true;
    return true;
}

void UninstallScriptRuntimeApi()
{
    // References obtained earlier from the getters still point at this storage and now see null
    // entries.
    installedApi = ScriptRuntimeApi{};
    installedLayout = ScriptObjectLayout{};
    installed = false;
}

bool ScriptRuntimeApiInstalled() { return installed; }

const ScriptRuntimeApi& GetScriptRuntimeApi()
{
    assert(installed && "no script runtime table is installed");
    return installedApi;
}

const ScriptObjectLayout& GetScriptObjectLayout()
{
    assert(installed && "no script runtime table is installed");
    return installedLayout;
}

void SetScriptWrapperNativePointerOffset(uint32_t offset)
{
    // The change is tried on a copy, so a refused offset leaves the installed layout as it was.
    ScriptObjectLayout changed = installedLayout;
    changed.wrapperNativePointerOffset = offset;
    const char* why = nullptr;
    if (!ScriptObjectLayoutIsSound(changed, &why)) {
        ReportInstallRefused("its object layout is unsound: ", why);
        return;
    }
    installedLayout = changed;
}
