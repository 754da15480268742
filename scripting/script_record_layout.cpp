/*
 * Compares engine records with the structs of the core script assembly and keeps the verdict in
 * each record. Enrolled records share one list: the build callback checks its entries and the drop
 * callback forgets their verdicts. RaiseUnlessSound reads the stored verdict and runs the
 * comparison itself only when none is held.
 */
#include "scripting/script_record_layout.h"

#include <vector>

#include "core/containers/core_string.h"
#include "core/log/report.h"
#include "core/text/format_string.h"
#include "platform/script_runtime/script_object_layout.h"
#include "platform/script_runtime/script_runtime_api.h"
#include "scripting/script_api.h"
#include "scripting/script_class_cache.h"
#include "scripting/script_core.h"
#include "scripting/script_exception.h"

namespace {

std::vector<ScriptRecordLayout*>& Enrolled()
{
    // Built on first use, so it is ready whenever the first record enrols. It holds plain
    // pointers: an enrolled record must outlive the callbacks.
    static std::vector<ScriptRecordLayout*> records;
    return records;
}

void CheckEnrolled()
{
    for (ScriptRecordLayout* record : Enrolled())
        record->Check();
}

void DropEnrolled()
{
    for (ScriptRecordLayout* record : Enrolled())
        record->Drop();
}

}  // namespace

bool ScriptRecordLayout::Check()
{
    // Set before comparing, so that a failure also counts as checked and later calls raise without
    // a new report.
    checked = true;
    sound = false;
    CoreString difference;
    ScriptClassPtr klass = ScriptCore::FindClass(ScriptCore::CoreAssemblyName, nameSpace, className);
    if (klass == nullptr) {
        difference = "it is missing from the core assembly";
    } else if (!ScriptClass::IsValueType(klass)) {
        difference = "it is not a value type";
    } else if (const int32_t scriptSize = ScriptClass::ArrayElementSize(klass); scriptSize != int32_t(size)) {
        difference = FormatString("it is %d bytes, the engine's %u", scriptSize, size);
    } else {
        const uint32_t header = GetScriptObjectLayout().objectHeaderSize;
        for (const ScriptRecordField& field : fields) {
            ScriptFieldPtr scriptField = ScriptClass::FieldByName(klass, field.name);
            if (scriptField == nullptr) {
                difference = FormatString("it has no field %s", field.name);
                break;
            }
            const uint32_t offset = ScriptField::Offset(scriptField);
            // Script offsets include the object header, the engine's do not: with a 16-byte
            // header, script offset 24 matches engine offset 8. The first test keeps the unsigned
            // subtraction from wrapping.
            if (offset < header || offset - header != field.offset) {
                difference = FormatString("its field %s lies at byte %lld, the engine's at %u", field.name,
                                          static_cast<long long>(offset) - static_cast<long long>(header),
                                          field.offset);
                break;
            }
        }
    }
    // An empty text means that no difference was found.
    sound = difference.empty();
    if (!sound)
        ReportAt(FormatString("The script record %s.%s does not match the engine's: %s; the calls that take it "
                              "refuse it",
                              nameSpace, className, difference.c_str())
                     .c_str(),
                 ReportMode::Error);
    return sound;
}

void ScriptRecordLayout::RaiseUnlessSound()
{
    if (!checked)
        Check();
    if (!sound)
        ScriptException::ThrowViaCore("The script record %s.%s does not have the engine's layout", nameSpace,
                                      className);
}

void ScriptRecordLayout::Enrol()
{
    static bool callbacksRegistered = false;
    // One pair of callbacks serves the whole list, so only the first enrolment registers it.
    if (!callbacksRegistered) {
        ScriptClassCache::Register(&CheckEnrolled, &DropEnrolled);
        callbacksRegistered = true;
    }
    if (!enrolled) {
        Enrolled().push_back(this);
        enrolled = true;
    }
    Drop();
}
