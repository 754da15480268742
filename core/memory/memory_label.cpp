/*
 * Turns a label into a fixed text for reports: it tests the run-time range first, then the named
 * labels, then whether the number lies in the fixed table at all. The answers are string literals,
 * so a caller may keep the pointer and must not free it.
 */
#include "core/memory/memory_label.h"

const char* MemoryLabelName(MemoryLabel label)
{
    const int32_t number = MemoryLabelNumber(label);
    if (number >= RuntimeLabelFirst && number <= RuntimeLabelLast)
        return "RuntimeLabel";
    switch (label) {
    case Label0: return "Default";
    case LabelTempThread: return "TempThread";
    case LabelTempShared: return "TempShared";
    case LabelTempFallback: return "TempFallback";
    case LabelCoreRecords: return "CoreRecords";
    case Label6: return "Messages";
    case Label7: return "Log";
    case LabelNewDelete: return "NewDelete";
    case LabelJobs: return "Jobs";
    case LabelMemoryManager: return "MemoryManager";
    case LabelGraphicsDevice: return "GraphicsDevice";
    case LabelPhysics2D: return "Physics2D";
    case Label25: return "AnimationData";
    case Label42: return "BackgroundWorker";
    case Label44: return "ObjectDeletion";
    case Label50: return "TypeRecords";
    case Label51: return "FileEntries";
    case Label58: return "StackTrace";
    case LabelVisibilityRuntime: return "VisibilityRuntime";
    case Label65: return "HashMap";
    case Label66: return "String";
    case Label68: return "TempArray";
    case Label70: return "ReportOnce";
    case Label72: return "BlockPool";
    case Label73: return "Navigation";
    case Label128: return "RetainedObjects";
    default: break;
    }
    // Table numbers without a case above end here: Label13 gives "Unnamed", while LabelInvalid
    // (-1) and 641 give "InvalidLabel".
    if (number >= 0 && number < LabelCount)
        return "Unnamed";
    return "InvalidLabel";
}
