/*
 * Describes at compile time what goes into each word of the core script class record: the
 * namespace, the class, the method if there is one, and whether a missing one is reported.
 * CoreScriptClasses::Build walks the entries in order and stores each result at the entry's word,
 * while the accessors of CoreScriptClasses read the same words by literal number, so the two have
 * to agree. A static assertion proves that the words run without gap or overlap and that the
 * totals match the record's constants. It does not check the names, nor that an accessor uses the
 * right word.
 */
#pragma once
// Internal to scripting/ and its tests, no promise beyond them: the entries of the core script
// class record, one per class word or method, in word order.

#include <cstdint>

#include "scripting/core_script_classes.h"

// A class word, or the first of a method's two words (the class is looked up only to find
// the method).
struct CoreScriptClassEntry {
    // Decides how many words an entry takes: a Class entry fills one with the class pointer, a
    // Method entry fills two, the method pointer and then its instance flag. So the entry after
    // the method at word 4 starts at 6, word 5 being the flag.
    enum class Kind : uint8_t { Class, Method };
    // Picks the lookup function in Build: Reported goes to FindClassOrReport or FindMethod, Silent
    // to FindClass or TryFindMethod. A missing entry leaves null in both cases, so a reader of a
    // Reported entry has to allow for null as well.
    enum class Lookup : uint8_t { Silent, Reported };

    // Index into CoreScriptClasses::words, not the entry's position in the table: the entry for
    // word 6 is at position 5, because the method before it takes two words.
    int32_t word;
    Kind kind;
    Lookup lookup;
    const char* nameSpace;
    // For a Method entry the class itself is not stored. Where native code needs both, the class
    // has its own entry, as CameraEvents has at word 24 beside its methods at 25, 27 and 29.
    const char* className;
    // Null for a Class entry; Build reads it for Method entries alone.
    const char* methodName;
};

namespace CoreScriptClassEntryNames {
namespace N = CoreScriptNamespaces;
// The four short names keep a table row on one line and stay inside this namespace; other code
// reaches the table through CoreScriptClassEntries.
constexpr CoreScriptClassEntry::Kind C = CoreScriptClassEntry::Kind::Class;
constexpr CoreScriptClassEntry::Kind M = CoreScriptClassEntry::Kind::Method;
constexpr CoreScriptClassEntry::Lookup S = CoreScriptClassEntry::Lookup::Silent;
constexpr CoreScriptClassEntry::Lookup R = CoreScriptClassEntry::Lookup::Reported;

// The names of scripting/csharp/; entries whose roles belong to later bindings are the
// placeholders CoreEntryNN and CoreMethodsNN.MethodNN there, and silent entries a build may
// lack have no class there at all.
inline constexpr CoreScriptClassEntry Entries[] = {
    {0, C, S, N::Engine, "CoreEntry00", nullptr},
    {1, C, S, N::Engine, "CoreEntry01", nullptr},
    {2, C, R, N::Engine, "CoreEntry02", nullptr},
    {3, C, S, N::Engine, "CoreEntry03", nullptr},
    {4, M, R, N::Engine, "Application", "CallLogCallback"},
    {6, C, R, N::Engine, "CoreEntry06", nullptr},
    {7, C, R, N::Engine, "CoreEntry07", nullptr},
    {8, C, R, N::Engine, "CoreEntry08", nullptr},
    {9, C, R, N::Engine, "AsyncOperation", nullptr},
    {10, M, R, N::Engine, "ClassQuery", "Begin"},
    {12, M, R, N::Engine, "ClassQuery", "DefaultExecutionOrder"},
    {14, M, R, N::Engine, "ClassQuery", "RunsInEditMode"},
    {16, M, R, N::Engine, "ClassQuery", "AllowsMultiple"},
    {18, M, R, N::Engine, "CoreMethods18", "Method18"},
    {20, C, R, N::Engine, "CoreEntry20", nullptr},
    {21, C, S, N::Engine, "SharedStateMachineBehaviour", nullptr},
    {22, C, S, N::Engine, "CoreEntry22", nullptr},
    {23, C, S, N::Engine, "CoreEntry23", nullptr},
    {24, C, S, N::Engine, "CameraEvents", nullptr},
    {25, M, R, N::Engine, "CameraEvents", "SendPreCull"},
    {27, M, R, N::Engine, "CameraEvents", "SendPreRender"},
    {29, M, R, N::Engine, "CameraEvents", "SendPostRender"},
    {31, C, S, N::Engine, "CoreEntry31", nullptr},
    {32, C, S, N::Engine, "CoreEntry32", nullptr},
    {33, C, R, N::Engine, "Component", nullptr},
    {34, C, R, N::Engine, "Coroutine", nullptr},
    {35, M, R, N::Engine, "CoreMethods35", "Method35"},
    {37, C, S, N::Engine, "CoreEntry37", nullptr},
    {38, C, S, N::Engine, "CoreEntry38", nullptr},
    {39, M, S, N::Engine, "CoreEntry38", "Method39"},
    {41, C, S, N::Engine, "CoreEntry41", nullptr},
    {42, M, R, N::Engine, "CoreEntry41", "Method42"},
    {44, M, R, N::Engine, "CoreEntry41", "Method44"},
    {46, M, S, N::Engine, "CoreMethods46", "Method46"},
    {48, C, R, N::Rendering, "CoreEntry48", nullptr},
    {49, C, S, N::Rendering, "CoreEntry49", nullptr},
    {50, C, R, N::Rendering, "CoreEntry50", nullptr},
    {51, C, R, N::Engine, "CoreEntry51", nullptr},
    {52, C, S, N::Engine, "CoreEntry52", nullptr},
    {53, C, S, N::Engine, "CoreEntry53", nullptr},
    {54, C, S, N::Engine, "CoreEntry54", nullptr},
    {55, C, R, N::Engine, "CoreEntry55", nullptr},
    {56, C, S, N::Engine, "ImageEffectOpaqueAttribute", nullptr},
    {57, C, S, N::Engine, "ImageEffectTransformsToLinearAttribute", nullptr},
    {58, C, R, N::Engine, "ISerializationNotified", nullptr},
    {59, M, S, N::Engine, "ISerializationNotified", "OnAfterDeserialize"},
    {61, M, S, N::Engine, "ISerializationNotified", "OnBeforeSerialize"},
    {63, C, R, N::Engine, "CoreEntry63", nullptr},
    {64, C, S, N::Engine, "CoreEntry64", nullptr},
    {65, C, S, N::Engine, "CoreEntry65", nullptr},
    {66, C, S, N::Engine, "CoreEntry66", nullptr},
    {67, C, S, N::Engine, "CoreEntry67", nullptr},
    {68, C, R, N::Engine, "ScriptBehaviour", nullptr},
    {69, C, R, N::Engine, "CoreEntry69", nullptr},
    {70, C, R, N::Engine, "CoreEntry70", nullptr},
    {71, C, R, N::Engine, "CoreEntry71", nullptr},
    {72, C, R, N::Engine, CoreScriptClasses::EngineObjectBaseName, nullptr},
    {73, C, R, N::Engine, "CoreEntry73", nullptr},
    {74, C, S, N::Engine, "CoreEntry74", nullptr},
    {75, C, S, N::Interface, "CoreEntry75", nullptr},
    {76, C, S, N::Engine, "HostData", nullptr},
    {77, C, S, N::Engine, "Vector3f", nullptr},
    {78, C, S, N::Engine, "Quaternionf", nullptr},
    {79, M, R, N::Engine, "AnchoredTransform", "SendAnchorsChanged"},
    {81, C, S, N::Physics, "CoreEntry81", nullptr},
    {82, C, S, N::Physics, "CoreEntry82", nullptr},
    {83, C, S, N::Physics, "CoreEntry83", nullptr},
    {84, C, S, N::Physics, "CoreEntry84", nullptr},
    {85, C, S, N::Engine, "NetworkMessageInfo", nullptr},
    {86, C, S, N::Engine, "NetworkBitStream", nullptr},
    {87, C, R, N::Engine, "CoreEntry87", nullptr},
    {88, C, R, N::Engine, "CoreEntry88", nullptr},
    {89, C, R, N::Scenes, "SceneEvents", nullptr},
    {90, M, R, N::Scenes, "SceneEvents", "SendActiveSceneChanged"},
    {92, M, R, N::Scenes, "SceneEvents", "SendSceneLoaded"},
    {94, M, R, N::Scenes, "SceneEvents", "SendSceneUnloaded"},
    {96, C, R, N::Engine, "ScriptableAsset", nullptr},
    {97, M, R, N::Engine, "CoreMethods97", "Method97"},
    {99, M, R, N::Engine, "CoreMethods97", "Method99"},
    {101, C, R, N::Animation, "NativePlaybackNode", nullptr},
    {102, C, R, N::Engine, "SerializeFieldAttribute", nullptr},
    {103, C, R, N::Engine, "SerializeAllFieldsAttribute", nullptr},
    {104, C, R, N::Engine, "CoroutineSupport", nullptr},
    {105, M, R, N::Engine, "CoroutineSupport", "CallByName"},
    {107, M, R, N::Engine, "CoroutineSupport", "Advance"},
    {109, C, R, N::Engine, "RunInEditModeAttribute", nullptr},
    {110, M, R, N::Engine, "ScriptSupport", "Initialise"},
    {112, M, R, N::Engine, "ScriptSupport", "FilterStackTrace"},
    {114, M, R, N::Engine, "ScriptSupport", "DescribeException"},
    {116, M, R, N::Engine, "ScriptSupport", "SetDataPath"},
    {118, C, R, N::Engine, "EditorOnlyBase", nullptr},
    {119, C, R, N::Engine, "EngineException", nullptr},
    {120, C, S, N::Engine, "RemoteCallAttribute", nullptr},
    {121, C, S, N::Engine, "NetworkPlayer", nullptr},
    {122, C, S, N::Engine, "NetworkViewID", nullptr},
    {123, C, R, N::Engine, "WaitForEndOfFrame", nullptr},
    {124, C, R, N::Engine, "WaitForFixedStep", nullptr},
    {125, C, R, N::Engine, "WaitSeconds", nullptr},
    {126, M, R, N::Internal, "CoreMethods126", "Method126"},
    {128, M, R, N::Internal, "CoreMethods126", "Method128"},
    {130, M, R, N::Internal, "CoreMethods126", "Method130"},
    {132, M, R, N::Internal, "CoreMethods126", "Method132"},
    {134, M, R, N::Internal, "CoreMethods134", "Method134"},
    {136, M, R, N::Internal, "CoreMethods134", "Method136"},
    {138, M, R, N::Internal, "CoreMethods138", "Method138"},
    {140, M, R, N::Internal, "CoreMethods138", "Method140"},
    {142, C, S, N::Engine, "WebRequestOperation", nullptr},
};

// Every word belongs to exactly one entry, in word order.
constexpr bool EntriesCoverEveryWord()
{
    // The word at which the next entry must start; after the loop, the number of words covered.
    int32_t next = 0;
    int32_t classes = 0;
    int32_t methods = 0;
    for (const CoreScriptClassEntry& entry : Entries) {
        // This one test catches a gap, an overlap, a repeated word and a row out of order. After
        // the method at word 4, next is 6, so a row for 5 or 7 fails.
        if (entry.word != next)
            return false;
        next += entry.kind == CoreScriptClassEntry::Kind::Class ? 1 : 2;
        (entry.kind == CoreScriptClassEntry::Kind::Class ? classes : methods) += 1;
    }
    // 71 classes and 36 methods give 71 + 2 * 36 = 143 words. The separate counts catch what the
    // sum misses: one method row in place of two neighbouring class rows still covers two words,
    // but gives 69 classes and 37 methods.
    return next == CoreScriptClasses::WordCount && classes == CoreScriptClasses::ClassEntryCount &&
           methods == CoreScriptClasses::MethodEntryCount;
}
// Adding or removing a row, or changing its kind, shifts the words after it, so the constants of
// CoreScriptClasses and the literal numbers in its accessors have to change along with the table.
static_assert(EntriesCoverEveryWord(), "the record's entries cover its 143 words in order");

}  // namespace CoreScriptClassEntryNames

// A reference keeps the array type and with it the length, which a range-based for needs, as the
// table has no end mark.
inline constexpr const auto& CoreScriptClassEntries = CoreScriptClassEntryNames::Entries;
