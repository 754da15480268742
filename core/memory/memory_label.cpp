#include "core/memory/memory_label.h"

const char* MemoryLabelName(MemoryLabel label)
{
    if (label >= RuntimeLabelFirst && label <= RuntimeLabelLast)
        return "RuntimeLabel";
    switch (label) {
    case LabelDefault: return "Default";
    case LabelTempThread: return "TempThread";
    case LabelTempShared: return "TempShared";
    case LabelTempFallback: return "TempFallback";
    case LabelCoreRecords: return "CoreRecords";
    case LabelMessages: return "Messages";
    case LabelLog: return "Log";
    case LabelNewDelete: return "NewDelete";
    case LabelJobs: return "Jobs";
    case LabelMemoryManager: return "MemoryManager";
    case LabelBackgroundWorker: return "BackgroundWorker";
    case LabelObjectDeletion: return "ObjectDeletion";
    case LabelTypeRecords: return "TypeRecords";
    case LabelFileEntries: return "FileEntries";
    case LabelStackTrace: return "StackTrace";
    case LabelHashMap: return "HashMap";
    case LabelString: return "String";
    case LabelTempArray: return "TempArray";
    case LabelReportOnce: return "ReportOnce";
    case LabelBlockPool: return "BlockPool";
    case LabelRetainedObjects: return "RetainedObjects";
    default: break;
    }
    if (label >= 0 && label < LabelCount)
        return "Unnamed";
    return "InvalidLabel";
}
