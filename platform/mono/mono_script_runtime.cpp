/*
 * Provides the script runtime table on top of Mono, whose library is opened at run time.
 * MonoScriptRuntimeInstall resolves the entry points into mono and installs the table; most of its
 * functions then just convert handles and forward the call. CreateRootDomain starts the runtime
 * and refuses it when measured object offsets differ from the layout given at installation. Hooks,
 * search folders and class data sit in one AdapterState behind a mutex, which the callbacks from
 * Mono read too. Calls of simple instance methods bypass mono_runtime_invoke through cached
 * thunks.
 */
#include "platform/mono/mono_script_runtime.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

// Mono's headers only give the entry points their types; every address comes from dlsym.
#include <mono/jit/jit.h>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/assembly.h>
#include <mono/metadata/class.h>
#include <mono/metadata/debug-helpers.h>
#include <mono/metadata/exception.h>
#include <mono/metadata/image.h>
#include <mono/metadata/loader.h>
#include <mono/metadata/mono-config.h>
#include <mono/metadata/mono-debug.h>
#include <mono/metadata/mono-gc.h>
#include <mono/metadata/object.h>
#include <mono/metadata/reflection.h>
#include <mono/metadata/threads.h>
#include <mono/utils/mono-dl-fallback.h>

#include "core/log/report.h"
#include "platform/script_runtime/script_runtime_api.h"

namespace {

// clang-format off
#define MONO_FUNCTIONS(X) \
    X(mono_set_dirs) X(mono_set_signal_chaining) X(mono_config_parse) X(mono_debug_init) \
    X(mono_jit_parse_options) X(mono_jit_init_version) X(mono_jit_cleanup) X(mono_thread_current) \
    X(mono_thread_set_main) X(mono_thread_attach) X(mono_thread_detach) X(mono_get_root_domain) \
    X(mono_domain_get) X(mono_gc_max_generation) X(mono_gc_collect) X(mono_dl_fallback_register) \
    X(mono_install_assembly_preload_hook) X(mono_assembly_open_full) X(mono_assembly_name_get_name) \
    X(mono_image_open_from_data_with_name) X(mono_debug_open_image_from_memory) \
    X(mono_assembly_load_from_full) X(mono_image_close) X(mono_assembly_get_image) \
    X(mono_assembly_name_new) X(mono_assembly_name_free) X(mono_assembly_load) X(mono_get_corlib) \
    X(mono_class_from_name) X(mono_image_get_name) X(mono_get_object_class) X(mono_get_int32_class) \
    X(mono_get_string_class) X(mono_class_get_name) X(mono_class_get_namespace) X(mono_class_get_parent) \
    X(mono_class_get_nesting_type) X(mono_class_get_image) X(mono_class_get_flags) \
    X(mono_class_is_subclass_of) X(mono_class_is_valuetype) X(mono_class_is_enum) \
    X(mono_class_enum_basetype) X(mono_class_is_delegate) X(mono_class_array_element_size) X(mono_class_instance_size) \
    X(mono_array_element_size) X(mono_class_get_element_class) X(mono_array_class_get) \
    X(mono_class_get_type) X(mono_class_get_fields) X(mono_class_get_methods) X(mono_class_get_nested_types) \
    X(mono_class_get_field_from_name) X(mono_type_get_type) X(mono_type_get_name) \
    X(mono_class_from_mono_type) X(mono_type_get_class) X(mono_type_get_object) \
    X(mono_reflection_type_get_type) X(mono_field_get_name) X(mono_field_get_type) X(mono_field_get_flags) \
    X(mono_field_get_offset) X(mono_field_get_parent) X(mono_method_get_name) X(mono_method_get_class) \
    X(mono_method_signature) X(mono_signature_get_param_count) X(mono_signature_is_instance) \
    X(mono_signature_get_return_type) X(mono_signature_get_params) X(mono_signature_get_desc) \
    X(mono_object_get_virtual_method) X(mono_runtime_invoke) X(mono_runtime_delegate_invoke) X(mono_method_get_unmanaged_thunk) X(mono_object_new) X(mono_object_get_class) \
    X(mono_string_new_len) X(mono_string_new_utf16) X(mono_string_to_utf8) X(mono_string_chars) \
    X(mono_string_length) X(mono_array_new) X(mono_array_new_full) X(mono_array_new_specific) X(mono_class_vtable) \
    X(mono_array_addr_with_size) X(mono_value_copy_array) \
    X(mono_array_length) X(mono_gc_wbarrier_set_field) X(mono_gc_wbarrier_set_arrayref) X(mono_free) \
    X(mono_gchandle_new) X(mono_gchandle_get_target) X(mono_gchandle_free) X(mono_value_box) \
    X(mono_object_unbox) X(mono_custom_attrs_from_method) X(mono_custom_attrs_from_class) \
    X(mono_custom_attrs_from_field) X(mono_custom_attrs_has_attr) X(mono_custom_attrs_free) \
    X(mono_exception_from_name_msg) X(mono_get_exception_argument_null) \
    X(mono_runtime_set_pending_exception) X(mono_add_internal_call) X(mono_dangerous_add_raw_internal_call) X(mono_jit_info_table_find) \
    X(mono_jit_info_get_method) X(mono_jit_info_get_code_start) X(mono_debug_lookup_source_location) \
    X(mono_debug_free_source_location)
// clang-format on

struct MonoFunctions {
// decltype takes the type from Mono's header without needing the symbol at link time, so the
// program links without the Mono library. The same list drives the lookup in
// MonoScriptRuntimeInstall, so a name added there is both declared and resolved.
#define MONO_FUNCTION_FIELD(name) decltype(&::name) name = nullptr;
    MONO_FUNCTIONS(MONO_FUNCTION_FIELD)
#undef MONO_FUNCTION_FIELD
};

// Filled in one step at the end of a successful installation. Until then the pointers are null and
// the functions below that use them must not run.
MonoFunctions mono;
void* library = nullptr;

// The calling thread's runtime thread while it is attached; Mono's own "current thread" query
// would attach a thread that asks.
thread_local MonoThread* attachedThread = nullptr;
// CodeInfo returns a pointer to this record, so its answer holds until the same thread calls
// CodeInfo again.
thread_local ScriptCodeInfo codeInfoRecord;

// The mutex guards the members below it. Hooks are copied out under the lock and called after its
// release, because the mutex is not recursive and a hook may call a setter.
struct AdapterState {
    std::mutex mutex;
    std::unordered_map<MonoClass*, void*> classUserData;
    std::vector<std::string> searchFolders;
    ScriptLibraryLoadHook load = nullptr;
    ScriptLibrarySymbolHook symbol = nullptr;
    ScriptLibraryFreeHook release = nullptr;
    void* libraryUserData = nullptr;
    bool fallbackRegistered = false;
    ScriptLibraryNameMapper mapper = nullptr;
    ScriptPathCheckHook pathCheck = nullptr;
    bool preloadInstalled = false;
    void* settings = nullptr;
};

AdapterState& State()
{
    static AdapterState* state = new AdapterState;  // lives past static destruction: Mono calls back late
    return *state;
}

// Converts between the table's opaque handles and Mono's pointers. It is a bare reinterpret_cast,
// so the compiler does not notice a handle of the wrong kind.
template <typename To, typename From>
To As(From from)
{
    return reinterpret_cast<To>(from);
}

void ReportAdapter(const char* what, const char* detail)
{
    char message[512];
    // A text longer than 511 characters is cut to fit.
    std::snprintf(message, sizeof(message), "The Mono runtime cannot start: %s%s", what, detail);
    ReportAt(message, ReportMode::Error);
}

bool FileExists(const std::string& path)
{
    struct stat info;
    int result;
    // A signal can interrupt stat on some file systems, so EINTR is tried again. A link to a
    // regular file passes the test below, a directory does not.
    do
        result = ::stat(path.c_str(), &info);
    while (result != 0 && errno == EINTR);
    return result == 0 && S_ISREG(info.st_mode);
}

// Whole file into memory; false when it cannot be read or exceeds what Mono takes (int size).
bool ReadWholeFile(const std::string& path, std::vector<char>& bytes)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    bytes.clear();
    char buffer[65536];
    bool ok = true;
    for (;;) {
        size_t got = std::fread(buffer, 1, sizeof(buffer), file);
        bytes.insert(bytes.end(), buffer, buffer + got);
        // Tested after every block, so a file that is too large is given up at most one buffer
        // past the limit instead of being read to its end.
        if (bytes.size() > 0x7FFFFFFEu) {
            ok = false;
            break;
        }
        // A short read means the end of the file or an error. After an interruption the error flag
        // is cleared and reading goes on; the bytes already read were appended above, so none are
        // lost.
        if (got < sizeof(buffer)) {
            if (std::ferror(file) && errno == EINTR) {
                std::clearerr(file);
                continue;
            }
            ok = !std::ferror(file);
            break;
        }
    }
    std::fclose(file);
    return ok;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF. Mono is lenient about
// some of these, while the table promises null for every invalid text.
bool IsValidUtf8(const unsigned char* text, size_t length)
{
    size_t i = 0;
    while (i < length) {
        unsigned char lead = text[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        size_t extra;
        uint32_t code;
        // The smallest code that needs a sequence of this length. A smaller result is an overlong
        // form: the bytes C0 80 decode to 0, which is below 0x80, and are refused.
        uint32_t minimum;
        if ((lead & 0xE0) == 0xC0) {
            extra = 1, code = lead & 0x1F, minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, code = lead & 0x0F, minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, code = lead & 0x07, minimum = 0x10000;
        } else {
            return false;
        }
        // A sequence takes extra + 1 bytes. With two bytes left, a three-byte lead has extra 2,
        // and 2 <= 2 refuses it before the loop could read past the end.
        if (length - i <= extra)
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            if ((text[i + k] & 0xC0) != 0x80)
                return false;
            // A continuation byte adds six bits: E2 82 AC goes from 2 to 0x82 and then to 0x20AC.
            code = (code << 6) | (text[i + k] & 0x3F);
        }
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

// Checks the surrogate pairs and counts the units before the terminator in one pass; a pair counts
// as two. The length is complete only when the answer is true.
bool IsValidUtf16(const char16_t* text, size_t& length)
{
    length = 0;
    for (; text[length] != 0; ++length) {
        char16_t unit = text[length];
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // Looking one unit ahead stays inside the text: after a high surrogate at the very end
            // comes the terminator, and 0 fails the range test.
            if (text[length + 1] < 0xDC00 || text[length + 1] > 0xDFFF)
                return false;
            ++length;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

// ---- the layout record, measured on the running runtime ----

// Where a boxed number's header leads to its class: the header word that holds the class's
// vtable, then the vtable word that holds the class. Mono has no accessor of either place.
bool MeasureClassRead(MonoObject* boxed, ScriptObjectLayout& measured)
{
    MonoClass* klass = mono.mono_object_get_class(boxed);
    MonoVTable* vtable = klass != nullptr ? mono.mono_class_vtable(mono.mono_domain_get(), klass) : nullptr;
    if (vtable == nullptr)
        return false;
    constexpr uint32_t VTableWordsSearched = 8;
    // Goes through the header word by word; with 16 bytes of header and 8-byte pointers it tries
    // offsets 0 and 8. objectHeaderSize must therefore be set before this function is called.
    for (uint32_t offset = 0; offset + sizeof(void*) <= measured.objectHeaderSize; offset += sizeof(void*)) {
        const void* word = nullptr;
        std::memcpy(&word, As<char*>(boxed) + offset, sizeof(word));
        if (word != vtable)
            continue;
        // Looks for the class in the first eight words of the vtable, which is 64 bytes with
        // 8-byte pointers. Both offsets are written together once the class is found, so a failed
        // search leaves the record as it was.
        for (uint32_t inVTable = 0; inVTable < VTableWordsSearched * sizeof(void*); inVTable += sizeof(void*)) {
            const void* candidate = nullptr;
            std::memcpy(&candidate, As<char*>(vtable) + inVTable, sizeof(candidate));
            if (candidate == klass) {
                measured.classWordOffset = offset;
                measured.classRecordClassOffset = static_cast<int32_t>(inVTable);
                return true;
            }
        }
    }
    return false;
}

// Makes sample objects with known contents and finds out where Mono stored them. It needs a
// started runtime, because it allocates in the current domain and uses classes of the core
// library.
bool MeasureLayout(ScriptObjectLayout& measured)
{
    MonoDomain* domain = mono.mono_domain_get();
    int32_t seven = 7;
    MonoObject* boxed = mono.mono_value_box(domain, mono.mono_get_int32_class(), &seven);
    if (!boxed)
        return false;
    // The unboxed value starts right behind the header, so this one distance gives both the offset
    // of a boxed value and the header size that the searches below depend on.
    measured.boxedValueOffset =
        static_cast<uint32_t>(As<char*>(mono.mono_object_unbox(boxed)) - As<char*>(boxed));
    measured.objectHeaderSize = measured.boxedValueOffset;
    if (!MeasureClassRead(boxed, measured))
        return false;

    MonoString* text = mono.mono_string_new_len(domain, "abc", 3);
    if (!text || mono.mono_string_length(text) != 3)
        return false;
    measured.stringCharsOffset = static_cast<uint32_t>(As<char*>(mono.mono_string_chars(text)) - As<char*>(text));
    // The length field's name changed between core libraries; its place is what matters.
    MonoClassField* lengthField = mono.mono_class_get_field_from_name(mono.mono_get_string_class(), "_stringLength");
    if (!lengthField)
        lengthField = mono.mono_class_get_field_from_name(mono.mono_get_string_class(), "m_stringLength");
    if (!lengthField)
        return false;
    measured.stringLengthOffset = mono.mono_field_get_offset(lengthField);
    // Reads the length back through the offset just found. It must be 3 for this text, which
    // confirms both the place and that a 32-bit read fits there.
    int32_t storedLength = 0;
    std::memcpy(&storedLength, As<char*>(text) + measured.stringLengthOffset, sizeof(storedLength));
    if (storedLength != 3)
        return false;

    // Two different lengths are used because one match could be chance: some other word might
    // happen to hold 3, but it would hardly hold 5 in the second array.
    MonoArray* three = mono.mono_array_new(domain, mono.mono_get_int32_class(), 3);
    MonoArray* five = mono.mono_array_new(domain, mono.mono_get_int32_class(), 5);
    if (!three || !five)
        return false;
    measured.arrayDataOffset =
        static_cast<uint32_t>(mono.mono_array_addr_with_size(three, 4, 0) - As<char*>(three));
    // Mono has no accessor of the length word's place: it is the one 32-bit word between the
    // header and the elements that reads the length of arrays of two lengths.
    measured.arrayLengthOffset = 0;
    // With the expected header of 16 and elements at 32, the offsets tried are 16, 20, 24 and 28,
    // and the words at 24 read 3 and 5. Zero can stand for not found, because the search starts
    // behind the header.
    for (uint32_t offset = measured.objectHeaderSize; offset + 4 <= measured.arrayDataOffset; offset += 4) {
        uint32_t a = 0, b = 0;
        std::memcpy(&a, As<char*>(three) + offset, 4);
        std::memcpy(&b, As<char*>(five) + offset, 4);
        if (a == mono.mono_array_length(three) && b == mono.mono_array_length(five)) {
            measured.arrayLengthOffset = offset;
            break;
        }
    }
    // An array of objects is used because its elements are references; their stride is the size of
    // one reference.
    MonoClass* objectArray = mono.mono_array_class_get(mono.mono_get_object_class(), 1);
    measured.referenceElementSize = static_cast<uint32_t>(mono.mono_array_element_size(objectArray));
    measured.wrapperNativePointerOffset = 0;
    return measured.arrayLengthOffset != 0;
}

// Names the first member that differs, for the report, or returns null when the compared members
// agree. wrapperNativePointerOffset is left out, since MeasureLayout sets it without measuring. A
// member added to the layout needs a test here, or a difference in it goes unnoticed.
const char* FirstLayoutDifference(const ScriptObjectLayout& measured, const ScriptObjectLayout& expected)
{
    if (measured.objectHeaderSize != expected.objectHeaderSize)
        return "object header size";
    if (measured.stringLengthOffset != expected.stringLengthOffset)
        return "string length offset";
    if (measured.stringCharsOffset != expected.stringCharsOffset)
        return "string units offset";
    if (measured.arrayLengthOffset != expected.arrayLengthOffset)
        return "array length offset";
    if (measured.arrayDataOffset != expected.arrayDataOffset)
        return "array elements offset";
    if (measured.boxedValueOffset != expected.boxedValueOffset)
        return "boxed value offset";
    if (measured.referenceElementSize != expected.referenceElementSize)
        return "reference size";
    if (measured.classWordOffset != expected.classWordOffset)
        return "class word offset";
    if (measured.classRecordClassOffset != expected.classRecordClassOffset)
        return "class offset in the vtable";
    return nullptr;
}

// ---- hooks Mono calls ----

void* FallbackLoad(const char* name, int flags, char** error, void*)
{
    AdapterState& state = State();
    ScriptLibraryLoadHook load;
    ScriptLibraryNameMapper mapper;
    void* userData;
    {
        // The hook and its user data are copied under one lock, so they come from the same
        // registration even if another thread replaces them meanwhile.
        std::lock_guard<std::mutex> lock(state.mutex);
        load = state.load, mapper = state.mapper, userData = state.libraryUserData;
    }
    if (mapper) {
        // A mapper that answers null leaves the name unchanged. The mapped name goes to the load
        // hook; with no hook set, the null result tells Mono that this fallback has no library to
        // offer.
        if (const char* mapped = mapper(name))
            name = mapped;
    }
    return load ? load(name, flags, error, userData) : nullptr;
}

void* FallbackSymbol(void* handle, const char* name, char** error, void*)
{
    AdapterState& state = State();
    std::unique_lock<std::mutex> lock(state.mutex);
    ScriptLibrarySymbolHook symbol = state.symbol;
    void* userData = state.libraryUserData;
    // Released before the hook runs, so a hook that calls back into the adapter does not wait for
    // a lock its own thread holds.
    lock.unlock();
    return symbol ? symbol(handle, name, error, userData) : nullptr;
}

void* FallbackClose(void* handle, void*)
{
    AdapterState& state = State();
    std::unique_lock<std::mutex> lock(state.mutex);
    ScriptLibraryFreeHook release = state.release;
    void* userData = state.libraryUserData;
    lock.unlock();
    return release ? release(handle, userData) : nullptr;
}

bool PathAllowed(const char* path)
{
    AdapterState& state = State();
    ScriptPathCheckHook check;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        check = state.pathCheck;
    }
    // Without a check installed, every path is allowed. With one, any answer other than 0 means
    // yes.
    return !check || check(path) != 0;
}

// Names Mono has not loaded yet are resolved here, in the search folders only, and only where the
// path check allows; Mono's own search then finds nothing else (it is given no search path).
MonoAssembly* PreloadAssembly(MonoAssemblyName* assemblyName, char**, void*)
{
    const char* name = mono.mono_assembly_name_get_name(assemblyName);
    // The name becomes part of a path below, so a slash or two dots in a row are refused: a name
    // like ../Other would lead out of the search folder. A name such as A..B is refused by the
    // same test.
    if (!name || !*name || std::strchr(name, '/') || std::strstr(name, ".."))
        return nullptr;
    std::vector<std::string> folders;
    {
        std::lock_guard<std::mutex> lock(State().mutex);
        // The folders are copied because PathAllowed locks the same mutex in the loop below;
        // holding the lock that long would deadlock.
        folders = State().searchFolders;
    }
    // Folders are tried in the order of the search path. One where the file is missing, refused or
    // not loadable gives way to the next, so a broken copy does not hide a good one further on.
    for (const std::string& folder : folders) {
        std::string path = folder + "/" + name + ".dll";
        if (!FileExists(path) || !PathAllowed(path.c_str()))
            continue;
        MonoImageOpenStatus status = MONO_IMAGE_OK;
        if (MonoAssembly* assembly = mono.mono_assembly_open_full(path.c_str(), &status, 0))
            return assembly;
    }
    return nullptr;
}

// ---- the entries ----

void SetDirectories(const char* assemblyFolder, const char* configurationFolder)
{
    mono.mono_set_dirs(assemblyFolder, configurationFolder);
}

void SetAssemblySearchPath(const char* searchPath)
{
    std::vector<std::string> folders;
    std::string rest = searchPath ? searchPath : "";
    size_t start = 0;
    // Splits at colons and drops empty parts: /a::/b gives /a and /b, and a null path gives no
    // folders. When no colon is left, end is the text's size, and start then moves past it and
    // ends the loop.
    while (start <= rest.size()) {
        size_t end = rest.find(':', start);
        if (end == std::string::npos)
            end = rest.size();
        if (end > start)
            folders.push_back(rest.substr(start, end - start));
        start = end + 1;
    }
    AdapterState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.searchFolders = std::move(folders);
    // Mono would add the hook again with each registration, so it is installed once. Later calls
    // just replace the folders, which PreloadAssembly reads afresh for each name.
    if (!state.preloadInstalled) {
        state.preloadInstalled = true;
        mono.mono_install_assembly_preload_hook(PreloadAssembly, nullptr);
    }
}

// A null file name makes Mono read its default configuration.
void LoadConfiguration(int32_t) { mono.mono_config_parse(nullptr); }

// Debug data (source files and lines) is read only when switched on before the first image.
void EnableDebugInformation(int32_t) { mono.mono_debug_init(MONO_DEBUG_FORMAT_MONO); }

// Mono needs nothing at the start's two set-up steps taken by position.
intptr_t SetupQuery(int32_t) { return 0; }
void SetupApply(int32_t, intptr_t, int32_t) {}

void ParseOptions(int32_t count, const char* const* options, int32_t)
{
    // Mono warns about an empty option; the start passes {""} for none.
    std::vector<char*> kept;
    for (int32_t i = 0; options && i < count; ++i) {
        if (options[i] && *options[i])
            kept.push_back(const_cast<char*>(options[i]));
    }
    // Mono gets the array only when an option is left after the filtering, so a list of null or
    // empty options has no effect.
    if (!kept.empty())
        mono.mono_jit_parse_options(static_cast<int>(kept.size()), kept.data());
}

ScriptDomainPtr CreateRootDomain(const char* domainName, const char* runtimeVersion)
{
    MonoDomain* domain = mono.mono_jit_init_version(domainName, runtimeVersion);
    if (!domain)
        return nullptr;
    // Starting the runtime attaches the calling thread as well. Recording that thread here makes
    // CurrentThread answer it, and AttachThread returns it instead of attaching again.
    attachedThread = mono.mono_thread_current();
    ScriptObjectLayout measured;
    // The layout was handed over at installation, before a runtime existed to compare it with, so
    // the check happens here. Going on after a mismatch would mean reading lengths and elements at
    // the wrong offsets.
    if (!MeasureLayout(measured)) {
        ReportAdapter("the object layout cannot be measured", "");
        return nullptr;
    }
    if (const char* difference = FirstLayoutDifference(measured, MonoExpectedObjectLayout())) {
        char detail[160];
        std::snprintf(detail, sizeof(detail),
                      "%s (header %u, string %u/%u, array %u/%u, boxed %u, reference %u, class %u/%d)", difference,
                      measured.objectHeaderSize, measured.stringLengthOffset, measured.stringCharsOffset,
                      measured.arrayLengthOffset, measured.arrayDataOffset, measured.boxedValueOffset,
                      measured.referenceElementSize, measured.classWordOffset, measured.classRecordClassOffset);
        ReportAdapter("the runtime lays objects out unlike the installed record: ", detail);
        return nullptr;
    }
    return As<ScriptDomainPtr>(domain);
}

// Null for a thread that was not attached through CreateRootDomain or AttachThread, even if Mono
// knows that thread by another way.
ScriptThreadPtr CurrentThread() { return As<ScriptThreadPtr>(attachedThread); }
void SetMainThread(ScriptThreadPtr thread)
{
    if (thread)
        mono.mono_thread_set_main(As<MonoThread*>(thread));
}
void SetSettingsRecord(void* settings)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    State().settings = settings;
}
// Nor at the last one.
void SetupFinal(int32_t) {}

void SetNativeLibraryHooks(ScriptLibraryLoadHook load, ScriptLibrarySymbolHook symbol, ScriptLibraryFreeHook release,
                           void* userData)
{
    AdapterState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.load = load, state.symbol = symbol, state.release = release, state.libraryUserData = userData;
    // Mono is given this adapter's own three functions, and just once. A later call with other
    // hooks takes effect at once, because those functions read the stored hooks each time they
    // run.
    if (!state.fallbackRegistered) {
        state.fallbackRegistered = true;
        mono.mono_dl_fallback_register(FallbackLoad, FallbackSymbol, FallbackClose, nullptr);
    }
}

// Mono has no mapping hook of its own: the mapper runs inside the fallback load hook.
void SetLibraryNameMapper(ScriptLibraryNameMapper mapper)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    State().mapper = mapper;
}

void SetPathCheckHook(ScriptPathCheckHook check)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    State().pathCheck = check;
}

// Mono needs nothing before a core assembly load or before the root domain's clean-up.
void BeforeCoreLoad1(int32_t) {}
void BeforeCoreLoad2(int32_t) {}
void BeforeCoreLoad3(int32_t) {}
void BeforeCleanup1() {}
void BeforeCleanup2() {}
void BeforeCleanup3() {}
void BeforeCleanup4() {}
ScriptDomainPtr RootDomain() { return As<ScriptDomainPtr>(mono.mono_get_root_domain()); }
void Cleanup(ScriptDomainPtr rootDomain)
{
    mono.mono_jit_cleanup(As<MonoDomain*>(rootDomain));
    // A thread-local value can be cleared only by its own thread. Other attached threads keep
    // theirs, so they have to detach before the clean-up.
    attachedThread = nullptr;
}

ScriptDomainPtr CurrentDomain() { return As<ScriptDomainPtr>(mono.mono_domain_get()); }
ScriptThreadPtr AttachThread(ScriptDomainPtr domain)
{
    // A second call on the same thread returns the recorded thread and does not look at domain.
    if (!attachedThread)
        attachedThread = mono.mono_thread_attach(As<MonoDomain*>(domain));
    return As<ScriptThreadPtr>(attachedThread);
}
void DetachThread(ScriptThreadPtr thread)
{
    if (!thread)
        return;
    mono.mono_thread_detach(As<MonoThread*>(thread));
    // The record is cleared only when it names the detached thread; detaching some other thread
    // leaves the caller's own record in place.
    if (attachedThread == As<MonoThread*>(thread))
        attachedThread = nullptr;
}
// Passing this number to Collect asks for a collection of the whole heap, as it includes the
// younger generations.
intptr_t OldestGeneration() { return mono.mono_gc_max_generation(); }
void Collect(intptr_t generation) { mono.mono_gc_collect(static_cast<int>(generation)); }

ScriptImagePtr OpenImageFromData(const char* bytes, uint32_t byteCount, int32_t copy, int32_t* status, int32_t refOnly,
                                 const char* path)
{
    MonoImageOpenStatus openStatus = MONO_IMAGE_OK;
    // When copy is 0, Mono goes on reading the caller's bytes, so they have to outlive the image.
    MonoImage* image = mono.mono_image_open_from_data_with_name(const_cast<char*>(bytes), byteCount, copy != 0,
                                                                &openStatus, refOnly != 0, path);
    if (status)
        *status = static_cast<int32_t>(openStatus);
    if (image && openStatus == MONO_IMAGE_OK && path && *path) {
        // Mono finds no symbol file for an image it did not open from a file itself.
        std::vector<char> symbols;
        // The symbol file is expected beside the image under the full name plus a suffix: for
        // Game.dll it is Game.dll.mdb. If it is missing, empty or unreadable, the image is still
        // returned, just without source lines.
        std::string symbolPath = std::string(path) + ".mdb";
        if (FileExists(symbolPath) && ReadWholeFile(symbolPath, symbols) && !symbols.empty())
            mono.mono_debug_open_image_from_memory(image, As<const mono_byte*>(symbols.data()),
                                                   static_cast<int>(symbols.size()));
    }
    return As<ScriptImagePtr>(image);
}

ScriptAssemblyPtr LoadAssemblyFromImage(ScriptImagePtr image, const char* path, int32_t* status, int32_t refOnly)
{
    // The path check covers images opened from memory too, as long as they come with a path. A
    // refusal is reported with Mono's status for a file error, so the caller handles it like a
    // file that cannot be read.
    if (path && *path && !PathAllowed(path)) {
        if (status)
            *status = static_cast<int32_t>(MONO_IMAGE_ERROR_ERRNO);
        return nullptr;
    }
    MonoImageOpenStatus loadStatus = MONO_IMAGE_OK;
    MonoAssembly* assembly =
        mono.mono_assembly_load_from_full(As<MonoImage*>(image), path ? path : "", &loadStatus, refOnly != 0);
    if (status)
        *status = static_cast<int32_t>(loadStatus);
    return As<ScriptAssemblyPtr>(assembly);
}

void CloseImage(ScriptImagePtr image) { mono.mono_image_close(As<MonoImage*>(image)); }
ScriptImagePtr AssemblyImage(ScriptAssemblyPtr assembly)
{
    return As<ScriptImagePtr>(mono.mono_assembly_get_image(As<MonoAssembly*>(assembly)));
}

int32_t ParseAssemblyName(const char* name, ScriptAssemblyName* out)
{
    // Cleared before parsing, so that FreeAssemblyName does nothing after a failed parse. After a
    // success the caller owns the record and has to pass it to FreeAssemblyName.
    out->runtimeRecord = nullptr;
    MonoAssemblyName* parsed = mono.mono_assembly_name_new(name);
    if (!parsed)
        return 0;
    out->runtimeRecord = parsed;
    return 1;
}

void FreeAssemblyName(ScriptAssemblyName* name)
{
    if (!name || !name->runtimeRecord)
        return;
    MonoAssemblyName* parsed = static_cast<MonoAssemblyName*>(name->runtimeRecord);
    mono.mono_assembly_name_free(parsed);  // the members only
    mono.mono_free(parsed);
    // Clearing the pointer makes a second call with the same name return early instead of freeing
    // the record twice.
    name->runtimeRecord = nullptr;
}

ScriptAssemblyPtr LoadAssemblyByName(const ScriptAssemblyName* name)
{
    if (!name || !name->runtimeRecord)
        return nullptr;
    MonoImageOpenStatus status = MONO_IMAGE_OK;
    // The status is not passed on, so a null result is the one sign of failure the caller gets.
    return As<ScriptAssemblyPtr>(
        mono.mono_assembly_load(static_cast<MonoAssemblyName*>(name->runtimeRecord), nullptr, &status));
}

ScriptImagePtr CoreImage() { return As<ScriptImagePtr>(mono.mono_get_corlib()); }
ScriptClassPtr FindClass(ScriptImagePtr image, const char* nameSpace, const char* name)
{
    return As<ScriptClassPtr>(mono.mono_class_from_name(As<MonoImage*>(image), nameSpace, name));
}
const char* ImageName(ScriptImagePtr image) { return mono.mono_image_get_name(As<MonoImage*>(image)); }
ScriptClassPtr CoreObjectClass() { return As<ScriptClassPtr>(mono.mono_get_object_class()); }

MonoClass* C(ScriptClassPtr klass) { return As<MonoClass*>(klass); }

const char* ClassName(ScriptClassPtr klass) { return mono.mono_class_get_name(C(klass)); }
const char* ClassNamespace(ScriptClassPtr klass) { return mono.mono_class_get_namespace(C(klass)); }
ScriptClassPtr ClassParent(ScriptClassPtr klass) { return As<ScriptClassPtr>(mono.mono_class_get_parent(C(klass))); }
ScriptClassPtr ClassNestingClass(ScriptClassPtr klass)
{
    return As<ScriptClassPtr>(mono.mono_class_get_nesting_type(C(klass)));
}
ScriptImagePtr ClassImage(ScriptClassPtr klass) { return As<ScriptImagePtr>(mono.mono_class_get_image(C(klass))); }
uint32_t ClassFlags(ScriptClassPtr klass) { return mono.mono_class_get_flags(C(klass)); }
// A non-zero checkInterfaces makes an interface that klass implements count as a match too, not
// just its base classes.
int32_t IsSubclassOf(ScriptClassPtr klass, ScriptClassPtr other, int32_t checkInterfaces)
{
    return mono.mono_class_is_subclass_of(C(klass), C(other), checkInterfaces != 0) ? 1 : 0;
}
int32_t IsValueType(ScriptClassPtr klass) { return mono.mono_class_is_valuetype(C(klass)) ? 1 : 0; }
int32_t IsEnum(ScriptClassPtr klass) { return mono.mono_class_is_enum(C(klass)) ? 1 : 0; }
ScriptTypePtr EnumBaseType(ScriptClassPtr enumClass)
{
    return As<ScriptTypePtr>(mono.mono_class_enum_basetype(C(enumClass)));
}
constexpr uint32_t TypeAttributeInterface = 0x20;
constexpr uint32_t TypeAttributeAbstract = 0x80;
int32_t IsInterface(ScriptClassPtr klass) { return (ClassFlags(klass) & TypeAttributeInterface) ? 1 : 0; }
// Interfaces carry the abstract bit in their metadata as well, so this answers 1 for them; a
// caller that wants abstract classes alone has to ask IsInterface too.
int32_t IsAbstract(ScriptClassPtr klass) { return (ClassFlags(klass) & TypeAttributeAbstract) ? 1 : 0; }
// Refused as script classes: open generic definitions (their names carry the arity) and delegates.
int32_t IsGeneric(ScriptClassPtr klass) { return std::strchr(ClassName(klass), '`') ? 1 : 0; }
int32_t IsDelegate(ScriptClassPtr klass) { return mono.mono_class_is_delegate(C(klass)) ? 1 : 0; }
// Mono keeps no serialization records beside managed objects: the query answers the bytes of
// one instance, header included, which bound a behaviour's script-side data.
int32_t ClassInstanceSize(ScriptClassPtr klass) { return mono.mono_class_instance_size(C(klass)); }
// Takes the element class and gives the room one element needs in an array: 4 for a 32-bit
// integer, the size of a pointer for a reference class. ArrayClassElementSize below expects the
// array class instead.
int32_t ArrayElementSize(ScriptClassPtr klass) { return mono.mono_class_array_element_size(C(klass)); }
int32_t ArrayClassElementSize(ScriptClassPtr arrayClass) { return mono.mono_array_element_size(C(arrayClass)); }
ScriptClassPtr ArrayElementClass(ScriptClassPtr arrayClass)
{
    return As<ScriptClassPtr>(mono.mono_class_get_element_class(C(arrayClass)));
}
ScriptClassPtr ArrayClass(ScriptClassPtr elementClass, uint32_t rank)
{
    return As<ScriptClassPtr>(mono.mono_array_class_get(C(elementClass), rank));
}
ScriptTypePtr ClassType(ScriptClassPtr klass) { return As<ScriptTypePtr>(mono.mono_class_get_type(C(klass))); }
// The caller starts with a null iterator and passes the same variable again until the answer is
// null; Mono keeps its position in it. Methods, nested classes and parameter types are walked in
// the same way.
ScriptFieldPtr IterateFields(ScriptClassPtr klass, void** iterator)
{
    return As<ScriptFieldPtr>(mono.mono_class_get_fields(C(klass), iterator));
}
ScriptMethodPtr IterateMethods(ScriptClassPtr klass, void** iterator)
{
    return As<ScriptMethodPtr>(mono.mono_class_get_methods(C(klass), iterator));
}
ScriptClassPtr IterateNestedClasses(ScriptClassPtr klass, void** iterator)
{
    return As<ScriptClassPtr>(mono.mono_class_get_nested_types(C(klass), iterator));
}
// Mono's lookup also searches the bases; the table's answers only the class's own fields.
ScriptFieldPtr FieldByName(ScriptClassPtr klass, const char* name)
{
    MonoClassField* field = mono.mono_class_get_field_from_name(C(klass), name);
    if (!field || mono.mono_field_get_parent(field) != C(klass))
        return nullptr;
    return As<ScriptFieldPtr>(field);
}
// The user data is kept in the adapter's map and not inside the class, so there is no offset to
// give. The two functions below are the way to it.
int32_t ClassUserDataOffset() { return -1; }
void SetClassUserData(ScriptClassPtr klass, void* word)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    // Setting a class again overwrites its old word. The adapter stores the word without owning
    // it, so whatever it points at is neither copied nor freed here.
    State().classUserData[C(klass)] = word;
}
void* ClassUserData(ScriptClassPtr klass)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    auto found = State().classUserData.find(C(klass));
    // A class that was never set and one that was set to null give the same answer.
    return found == State().classUserData.end() ? nullptr : found->second;
}

MonoType* T(ScriptTypePtr type) { return As<MonoType*>(type); }
int32_t TypeCode(ScriptTypePtr type) { return mono.mono_type_get_type(T(type)); }
// Mono allocates this text, and the caller has to release it through Free.
char* TypeName(ScriptTypePtr type) { return mono.mono_type_get_name(T(type)); }
ScriptClassPtr ClassFromType(ScriptTypePtr type) { return As<ScriptClassPtr>(mono.mono_class_from_mono_type(T(type))); }
// Reads the class stored in a type that is itself a class or a value type. ClassFromType above
// also works for types such as a plain integer, whose class Mono has to look up.
ScriptClassPtr ClassOfType(ScriptTypePtr type) { return As<ScriptClassPtr>(mono.mono_type_get_class(T(type))); }
ScriptObjectPtr TypeObject(ScriptDomainPtr domain, ScriptTypePtr type)
{
    return As<ScriptObjectPtr>(mono.mono_type_get_object(As<MonoDomain*>(domain), T(type)));
}
ScriptTypePtr TypeOfTypeObject(ScriptObjectPtr typeObject)
{
    return As<ScriptTypePtr>(mono.mono_reflection_type_get_type(As<MonoReflectionType*>(typeObject)));
}

MonoClassField* F(ScriptFieldPtr field) { return As<MonoClassField*>(field); }
const char* FieldName(ScriptFieldPtr field) { return mono.mono_field_get_name(F(field)); }
ScriptTypePtr FieldType(ScriptFieldPtr field) { return As<ScriptTypePtr>(mono.mono_field_get_type(F(field))); }
uint32_t FieldFlags(ScriptFieldPtr field) { return mono.mono_field_get_flags(F(field)); }
// For an instance field Mono counts from the start of the object, header included, and it does so
// for value types as well: with the expected header, the first field of a struct reports 16.
// Subtract the header size when working on unboxed data.
uint32_t FieldOffset(ScriptFieldPtr field) { return mono.mono_field_get_offset(F(field)); }
ScriptClassPtr FieldDeclaringClass(ScriptFieldPtr field)
{
    return As<ScriptClassPtr>(mono.mono_field_get_parent(F(field)));
}

MonoMethod* M(ScriptMethodPtr method) { return As<MonoMethod*>(method); }
MonoMethodSignature* S(ScriptSignaturePtr signature) { return As<MonoMethodSignature*>(signature); }
const char* MethodName(ScriptMethodPtr method) { return mono.mono_method_get_name(M(method)); }
ScriptClassPtr MethodClass(ScriptMethodPtr method) { return As<ScriptClassPtr>(mono.mono_method_get_class(M(method))); }
ScriptSignaturePtr MethodSignature(ScriptMethodPtr method)
{
    return As<ScriptSignaturePtr>(mono.mono_method_signature(M(method)));
}
uint32_t SignatureParameterCount(ScriptSignaturePtr signature) { return mono.mono_signature_get_param_count(S(signature)); }
int32_t SignatureHasThis(ScriptSignaturePtr signature) { return mono.mono_signature_is_instance(S(signature)) ? 1 : 0; }
ScriptTypePtr SignatureReturnType(ScriptSignaturePtr signature)
{
    return As<ScriptTypePtr>(mono.mono_signature_get_return_type(S(signature)));
}
ScriptTypePtr IterateParameterTypes(ScriptSignaturePtr signature, void** iterator)
{
    return As<ScriptTypePtr>(mono.mono_signature_get_params(S(signature), iterator));
}
char* SignatureText(ScriptMethodPtr method, int32_t includeNamespace)
{
    MonoMethodSignature* signature = mono.mono_method_signature(M(method));
    // The text describes the parameter types, and the caller releases it through Free. Null means
    // that Mono has no signature for the method.
    return signature ? mono.mono_signature_get_desc(signature, includeNamespace != 0) : nullptr;
}
// Mono needs no method passed over by the lookup.
int32_t MethodKeptByLookup(ScriptMethodPtr) { return 1; }
int32_t MethodHiddenFromLookup(ScriptMethodPtr) { return 0; }
ScriptMethodPtr VirtualMethod(ScriptObjectPtr object, ScriptMethodPtr method)
{
    return As<ScriptMethodPtr>(mono.mono_object_get_virtual_method(As<MonoObject*>(object), M(method)));
}

// ---- direct entries of parameterless instance methods ----
// mono_runtime_invoke costs a boxing frame per call, far above the per-frame update budget of
// many behaviours and coroutines. A parameterless instance method of a reference type that
// returns nothing, a bool or a reference is called through its unmanaged thunk instead, with
// the same exception object either way and the same result: null for nothing and after an
// exception, the reference itself, or a new box of the bool as the runtime's invoke makes one.
// The thunk dispatches virtually while the runtime's invoke runs the method given, so a thunk
// serves only a target class on which the method is its own final override. Methods and
// classes live as long as the root domain, which never unloads before the runtime's clean-up,
// so entries never go stale. The process-wide map of thunks is the one source; each thread
// keeps a small direct-mapped copy per (method, virtual table) so that a hit takes no lock and
// no runtime call: an object's first word is its virtual table, one per class and domain, so
// equal tables mean equal classes.

enum class DirectResult : uint8_t { Nothing, Bool, Reference };

using EntryReturningNothing = void (*)(MonoObject* target, MonoException** exception);
using EntryReturningBool = uint8_t (*)(MonoObject* target, MonoException** exception);
using EntryReturningReference = MonoObject* (*)(MonoObject* target, MonoException** exception);

// An entry with a null thunk is also a stored refusal. It is cached like a usable one, so an
// unsuitable method is examined once and not at every call.
struct DirectEntry {
    void* thunk = nullptr;  // null: the call goes through mono_runtime_invoke
    MonoClass* resultClass = nullptr;  // the bool's class, for its box
    DirectResult result = DirectResult::Nothing;
};

// A slot that was never filled has a null method. It cannot match by accident, because the callers
// of LookUpDirectEntry test the method for null first.
struct DirectEntrySlot {
    MonoMethod* method = nullptr;
    const void* vtable = nullptr;
    DirectEntry entry;
};

// Two pairs that fall on the same slot replace each other. That costs time but not correctness,
// since a miss asks ThunkOf again.
constexpr uint32_t DirectEntryCacheSize = 64;
thread_local DirectEntrySlot directEntryCache[DirectEntryCacheSize];

// Guards the shared map alone. It is separate from the mutex in AdapterState, so method lookups
// and hook changes do not wait for each other.
std::mutex directEntryMutex;
std::unordered_map<MonoMethod*, DirectEntry>& DirectEntries()
{
    static auto* entries = new std::unordered_map<MonoMethod*, DirectEntry>;  // outlives late callbacks
    return *entries;
}

// The kind of result a direct entry hands back for the return type; false when the method's
// result needs the runtime's invoke (a value other than bool, a generic instance that may be one).
bool DirectResultOf(MonoType* returned, DirectResult& result)
{
    switch (mono.mono_type_get_type(returned)) {
    case MONO_TYPE_VOID:
        result = DirectResult::Nothing;
        return true;
    case MONO_TYPE_BOOLEAN:
        result = DirectResult::Bool;
        return true;
    case MONO_TYPE_CLASS:
    case MONO_TYPE_OBJECT:
    case MONO_TYPE_STRING:
    case MONO_TYPE_SZARRAY:
    case MONO_TYPE_ARRAY:
        result = DirectResult::Reference;
        return true;
    // Numbers, enums and other structs end here. An int result, for example, would need a box of
    // its own class, while CallDirect boxes nothing but the bool.
    default:
        return false;
    }
}

DirectEntry DirectEntryFor(MonoMethod* method)
{
    MonoMethodSignature* signature = mono.mono_method_signature(method);
    // The three entry types pass a target and a place for the exception and nothing else, so
    // static methods and methods with parameters cannot be called through them.
    if (signature == nullptr || !mono.mono_signature_is_instance(signature) ||
        mono.mono_signature_get_param_count(signature) != 0)
        return {};
    MonoType* returned = mono.mono_signature_get_return_type(signature);
    MonoClass* owner = mono.mono_method_get_class(method);
    DirectEntry entry;
    // Methods of value types are refused because mono_runtime_invoke takes their target as a
    // pointer to the raw value, while a direct entry needs an object with a header.
    if (returned == nullptr || owner == nullptr || mono.mono_class_is_valuetype(owner) ||
        !DirectResultOf(returned, entry.result))
        return {};
    if (entry.result == DirectResult::Bool) {
        entry.resultClass = mono.mono_class_from_mono_type(returned);
        if (entry.resultClass == nullptr)
            return {};
    }
    entry.thunk = mono.mono_method_get_unmanaged_thunk(method);
    // If Mono makes no thunk, an empty entry is returned in place of the half-filled one, so a
    // refusal looks the same whatever its reason.
    return entry.thunk != nullptr ? entry : DirectEntry{};
}

DirectEntry ThunkOf(MonoMethod* method)
{
    // The lock stays held while the entry is made, so threads that ask for the same method at once
    // share one thunk. The result is returned by value, and nobody reads the map outside the lock.
    std::lock_guard<std::mutex> lock(directEntryMutex);
    auto& entries = DirectEntries();
    auto found = entries.find(method);
    if (found != entries.end())
        return found->second;
    const DirectEntry entry = DirectEntryFor(method);
    entries.emplace(method, entry);
    return entry;
}

const void* VTableOf(MonoObject* target)
{
    const void* vtable = nullptr;
    // Reads the object's first word. This relies on classWordOffset being 0 in the expected
    // layout; CreateRootDomain refuses a runtime that keeps the vtable anywhere else.
    std::memcpy(&vtable, target, sizeof(vtable));
    return vtable;
}

const DirectEntry& LookUpDirectEntry(MonoMethod* method, MonoObject* target)
{
    const void* vtable = VTableOf(target);
    // Pointers have zeros in their low bits through alignment, so these are shifted out before the
    // slot is chosen. For a method at 0x1000 and a vtable at 0x2080 the key is 0x1000 ^ 0x410 =
    // 0x1410, then 0x141 = 321, and 321 % 64 picks slot 1.
    const uintptr_t key = reinterpret_cast<uintptr_t>(method) ^ (reinterpret_cast<uintptr_t>(vtable) >> 3);
    DirectEntrySlot& slot = directEntryCache[static_cast<uint32_t>(key >> 4) % DirectEntryCacheSize];
    // Both parts have to match: the same method may be called on objects of several classes, and
    // whether its thunk may be used depends on the class.
    if (slot.method == method && slot.vtable == vtable) [[likely]]
        return slot.entry;
    DirectEntry entry = ThunkOf(method);
    // If a base class's method is invoked on an object whose class overrides it, the thunk would
    // run the override instead of the method asked for. The entry is then emptied for this vtable
    // alone; the shared map keeps the thunk for other classes.
    if (entry.thunk != nullptr && mono.mono_object_get_virtual_method(target, method) != method)
        entry = DirectEntry{};
    slot = DirectEntrySlot{method, vtable, entry};
    return slot.entry;
}

MonoObject* CallDirect(const DirectEntry& entry, MonoObject* target, MonoException** thrown)
{
    switch (entry.result) {
    case DirectResult::Nothing:
        reinterpret_cast<EntryReturningNothing>(entry.thunk)(target, thrown);
        return nullptr;
    case DirectResult::Bool: {
        uint8_t value = reinterpret_cast<EntryReturningBool>(entry.thunk)(target, thrown);
        // After an exception the returned byte means nothing, so a box is made only when none was
        // thrown.
        return *thrown != nullptr ? nullptr : mono.mono_value_box(mono.mono_domain_get(), entry.resultClass, &value);
    }
    case DirectResult::Reference:
        return reinterpret_cast<EntryReturningReference>(entry.thunk)(target, thrown);
    }
    return nullptr;
}

ScriptObjectPtr Invoke(ScriptMethodPtr method, void* target, void** arguments, ScriptObjectPtr* exception)
{
    // A static method comes without a target and goes straight to the runtime's invoke below. The
    // arguments are not needed on the direct path, because a method with a thunk has no
    // parameters.
    if (target != nullptr && method != nullptr) {
        const DirectEntry& entry = LookUpDirectEntry(M(method), static_cast<MonoObject*>(target));
        if (entry.thunk != nullptr) {
            MonoException* thrown = nullptr;
            MonoObject* result = CallDirect(entry, static_cast<MonoObject*>(target), &thrown);
            // Written after success too, so the caller finds null there and need not clear its
            // variable beforehand.
            if (exception)
                *exception = As<ScriptObjectPtr>(thrown);
            return thrown ? nullptr : As<ScriptObjectPtr>(result);
        }
    }
    MonoObject* thrown = nullptr;
    // Giving Mono a place for the exception makes it catch the exception and return it here,
    // instead of letting it travel on through the native frames.
    MonoObject* result = mono.mono_runtime_invoke(M(method), target, arguments, &thrown);
    if (exception)
        *exception = As<ScriptObjectPtr>(thrown);
    return thrown ? nullptr : As<ScriptObjectPtr>(result);
}

// The bool straight from the direct entry: no box is made only to be read and dropped.
int32_t InvokeBool(ScriptMethodPtr method, void* target, void** arguments, ScriptObjectPtr* exception)
{
    if (target != nullptr && method != nullptr) {
        const DirectEntry& entry = LookUpDirectEntry(M(method), static_cast<MonoObject*>(target));
        if (entry.thunk != nullptr && entry.result == DirectResult::Bool) {
            MonoException* thrown = nullptr;
            const uint8_t value = reinterpret_cast<EntryReturningBool>(entry.thunk)(static_cast<MonoObject*>(target), &thrown);
            if (exception)
                *exception = As<ScriptObjectPtr>(thrown);
            // An exception answers 0, just like a plain false. The exception output is what tells
            // the two apart.
            return thrown == nullptr && value != 0 ? 1 : 0;
        }
    }
    // Reached for methods with parameters, static methods and those without a usable thunk. The
    // method must return a bool, because the first byte of the box is read without looking at its
    // class.
    const ScriptObjectPtr result = Invoke(method, target, arguments, exception);
    if (result == nullptr)
        return 0;
    uint8_t value = 0;
    std::memcpy(&value, mono.mono_object_unbox(As<MonoObject*>(result)), sizeof(value));
    return value != 0 ? 1 : 0;
}

// The thunk Invoke calls for this method on every object of the target's class (the entry is
// chosen by method and class), handed out so that a caller calling it often skips the lookup.
void* DirectThunkOf(ScriptMethodPtr method, ScriptObjectPtr target, DirectResult result)
{
    if (method == nullptr || target == nullptr)
        return nullptr;
    const DirectEntry& entry = LookUpDirectEntry(M(method), As<MonoObject*>(target));
    // A thunk of another result kind is withheld, since calling it through the wrong function type
    // would misread its result. A refused entry has a null thunk in any case, so it gives null
    // here too.
    return entry.result == result ? entry.thunk : nullptr;
}
// The caller may use the entry on objects of target's exact class. A derived class can override
// the method, and the thunk would then run the override.
ScriptDirectEntry DirectEntryWithoutResult(ScriptMethodPtr method, ScriptObjectPtr target)
{
    return reinterpret_cast<ScriptDirectEntry>(DirectThunkOf(method, target, DirectResult::Nothing));
}
// The thunk's bool is the method's value, which InvokeBool answers without a box.
ScriptDirectBoolEntry DirectEntryReturningBool(ScriptMethodPtr method, ScriptObjectPtr target)
{
    return reinterpret_cast<ScriptDirectBoolEntry>(DirectThunkOf(method, target, DirectResult::Bool));
}
// The reference comes back as the method returned it, without a box; the caller has to test the
// exception before using it.
ScriptDirectReferenceEntry DirectEntryReturningReference(ScriptMethodPtr method, ScriptObjectPtr target)
{
    return reinterpret_cast<ScriptDirectReferenceEntry>(DirectThunkOf(method, target, DirectResult::Reference));
}

// The delegate's own Invoke with the two words as its two reference parameters.
ScriptObjectPtr InvokeElement(ScriptObjectPtr element, void* target, void* argument, ScriptObjectPtr* exception)
{
    // Cleared first, so the early return for a null element does not leave an older exception in
    // the caller's variable.
    if (exception)
        *exception = nullptr;
    if (element == nullptr)
        return nullptr;
    void* arguments[] = {target, argument};
    MonoObject* thrown = nullptr;
    MonoObject* result = mono.mono_runtime_delegate_invoke(As<MonoObject*>(element), arguments, &thrown);
    if (exception)
        *exception = As<ScriptObjectPtr>(thrown);
    return thrown ? nullptr : As<ScriptObjectPtr>(result);
}

ScriptObjectPtr NewObject(ScriptDomainPtr domain, ScriptClassPtr klass)
{
    // Mono allocates the object with zeroed fields and runs no constructor; the caller has to
    // invoke one where the class needs it.
    return As<ScriptObjectPtr>(mono.mono_object_new(As<MonoDomain*>(domain), C(klass)));
}
ScriptClassPtr ObjectClass(ScriptObjectPtr object)
{
    return As<ScriptClassPtr>(mono.mono_object_get_class(As<MonoObject*>(object)));
}

ScriptStringPtr NewStringLength(ScriptDomainPtr domain, const char* bytes, int32_t byteCount)
{
    // The negative count is tested before the cast, which would turn -1 into a huge length. Null
    // bytes with a count of 0 pass, since the validation then reads nothing, and give an empty
    // string.
    if (byteCount < 0 || (!bytes && byteCount > 0) ||
        !IsValidUtf8(As<const unsigned char*>(bytes), static_cast<size_t>(byteCount)))
        return nullptr;
    return As<ScriptStringPtr>(mono.mono_string_new_len(As<MonoDomain*>(domain), bytes ? bytes : "",
                                                        static_cast<unsigned>(byteCount)));
}
ScriptStringPtr NewString(const char* text)
{
    if (!text)
        return nullptr;
    size_t length = std::strlen(text);
    // The length is handed on as a signed 32-bit count; a longer text is refused, because the cast
    // would change its length.
    if (length > 0x7FFFFFFF)
        return nullptr;
    return NewStringLength(CurrentDomain(), text, static_cast<int32_t>(length));
}
ScriptStringPtr NewStringUtf16(const char16_t* text)
{
    size_t length = 0;
    // The order matters: IsValidUtf16 must not see a null text, and it sets the length that the
    // last test compares.
    if (!text || !IsValidUtf16(text, length) || length > 0x7FFFFFFF)
        return nullptr;
    return As<ScriptStringPtr>(mono.mono_string_new_utf16(mono.mono_domain_get(), As<const mono_unichar2*>(text),
                                                          static_cast<int32_t>(length)));
}
// The result is a separate copy allocated by Mono, which the caller releases through Free.
char* StringToUtf8(ScriptStringPtr string) { return mono.mono_string_to_utf8(As<MonoString*>(string)); }

ScriptArrayPtr NewArray(ScriptDomainPtr domain, ScriptClassPtr elementClass, uintptr_t length)
{
    return As<ScriptArrayPtr>(mono.mono_array_new(As<MonoDomain*>(domain), C(elementClass), length));
}
ScriptArrayPtr NewArrayWithLengths(ScriptDomainPtr domain, ScriptClassPtr arrayClass, uintptr_t* lengths,
                                   intptr_t* lowerBounds)
{
    // lengths needs one entry for each dimension of the array class. Null lower bounds make the
    // dimensions start at zero.
    return As<ScriptArrayPtr>(mono.mono_array_new_full(As<MonoDomain*>(domain), C(arrayClass), lengths, lowerBounds));
}
ScriptArrayPtr NewArrayOfClass(ScriptDomainPtr domain, ScriptClassPtr arrayClass, uintptr_t length)
{
    // Unlike NewArray, this takes the array class itself, so its vtable is fetched directly. A
    // class that Mono cannot set up has no vtable, and the answer is then null.
    MonoVTable* vtable = mono.mono_class_vtable(As<MonoDomain*>(domain), C(arrayClass));
    return vtable != nullptr ? As<ScriptArrayPtr>(mono.mono_array_new_specific(vtable, length)) : nullptr;
}
char* ArrayElementAddressChecked(ScriptArrayPtr array, int32_t elementSize, uintptr_t index)
{
    return mono.mono_array_addr_with_size(As<MonoArray*>(array), elementSize, index);
}
uintptr_t ArrayLength(ScriptArrayPtr array) { return mono.mono_array_length(As<MonoArray*>(array)); }
// A reference stored with a plain write would escape the generational collector, which could then
// move or free the value unseen; the barrier records the store. fieldAddress is the address inside
// the object, not an offset.
void SetFieldRef(ScriptObjectPtr object, void* fieldAddress, ScriptObjectPtr value)
{
    mono.mono_gc_wbarrier_set_field(As<MonoObject*>(object), fieldAddress, As<MonoObject*>(value));
}
// The same barrier for an array slot; slotAddress has to point into this array's elements.
void SetArrayRef(ScriptArrayPtr array, void* slotAddress, ScriptObjectPtr value)
{
    mono.mono_gc_wbarrier_set_arrayref(As<MonoArray*>(array), slotAddress, As<MonoObject*>(value));
}
void CopyValuesToArray(ScriptArrayPtr array, uintptr_t index, const void* values, uint32_t count)
{
    // Mono takes a mutable source and an int index; it reads the values and copies them once.
    mono.mono_value_copy_array(As<MonoArray*>(array), static_cast<int>(index), const_cast<void*>(values),
                               static_cast<int>(count));
}
void Free(void* memory)
{
    if (memory)
        mono.mono_free(memory);
}

ScriptGCHandle NewHandle(ScriptObjectPtr object, int32_t pinned)
{
    uint32_t handle = mono.mono_gchandle_new(As<MonoObject*>(object), pinned != 0);
    // Mono's 0 for no handle becomes the table's own invalid value, which HandleTarget and
    // FreeHandle test. A handle keeps its object alive until it is freed, and a pinned one also
    // keeps it from being moved.
    return handle == 0 ? InvalidScriptGCHandle : handle;
}
ScriptObjectPtr HandleTarget(ScriptGCHandle handle)
{
    return handle == InvalidScriptGCHandle ? nullptr : As<ScriptObjectPtr>(mono.mono_gchandle_get_target(handle));
}
void FreeHandle(ScriptGCHandle handle)
{
    if (handle != InvalidScriptGCHandle)
        mono.mono_gchandle_free(handle);
}

// Null when the method carries no custom attributes; HasAttribute and FreeAttributes accept that.
// Any other answer belongs to the caller, who passes it to FreeAttributes. The class and field
// versions work alike.
ScriptAttributesPtr MethodAttributes(ScriptMethodPtr method)
{
    return As<ScriptAttributesPtr>(mono.mono_custom_attrs_from_method(M(method)));
}
ScriptAttributesPtr ClassAttributes(ScriptClassPtr klass)
{
    return As<ScriptAttributesPtr>(mono.mono_custom_attrs_from_class(C(klass)));
}
ScriptAttributesPtr FieldAttributes(ScriptClassPtr klass, ScriptFieldPtr field)
{
    return As<ScriptAttributesPtr>(mono.mono_custom_attrs_from_field(C(klass), F(field)));
}
int32_t HasAttribute(ScriptAttributesPtr attributes, ScriptClassPtr attributeClass)
{
    return attributes && mono.mono_custom_attrs_has_attr(As<MonoCustomAttrInfo*>(attributes), C(attributeClass)) ? 1 : 0;
}
void FreeAttributes(ScriptAttributesPtr attributes)
{
    if (attributes)
        mono.mono_custom_attrs_free(As<MonoCustomAttrInfo*>(attributes));
}

ScriptExceptionPtr ExceptionFromName(ScriptImagePtr image, const char* nameSpace, const char* className,
                                     const char* message)
{
    return As<ScriptExceptionPtr>(
        mono.mono_exception_from_name_msg(As<MonoImage*>(image), nameSpace, className, message));
}
ScriptExceptionPtr ArgumentNullException(const char* parameterName)
{
    return As<ScriptExceptionPtr>(mono.mono_get_exception_argument_null(parameterName));
}
// The latest failure of the native call is what its caller sees.
void SetPendingException(ScriptExceptionPtr exception)
{
    // The 1 lets this exception replace one that is already pending; with 0 the earlier one would
    // stay.
    mono.mono_runtime_set_pending_exception(As<MonoException*>(exception), 1);
}
ScriptLoadErrorPtr PendingLoadError() { return nullptr; }
ScriptExceptionPtr LoadErrorException(ScriptLoadErrorPtr) { return nullptr; }

// The name takes Mono's form Namespace.Class::Method, with a signature added where overloads have
// to be told apart. Mono keeps the function's address, so the code behind it must stay loaded.
void RegisterInternalCall(const char* name, const void* function) { mono.mono_add_internal_call(name, function); }
// Mono's raw form: its wrapper leaves out the two thread-state transitions, about a third of a
// short call's cost. Safe only for functions that return promptly, as the entry requires.
void RegisterQuickInternalCall(const char* name, const void* function)
{
    mono.mono_dangerous_add_raw_internal_call(name, function);
}

const ScriptCodeInfo* CodeInfo(ScriptDomainPtr domain, const void* address)
{
    // Finds the compiled method whose machine code contains the address, so any address inside the
    // method will do. Native code gives null.
    MonoJitInfo* info = mono.mono_jit_info_table_find(As<MonoDomain*>(domain), const_cast<void*>(address));
    if (!info)
        return nullptr;
    codeInfoRecord.method = As<ScriptMethodPtr>(mono.mono_jit_info_get_method(info));
    codeInfoRecord.reserved = info;
    codeInfoRecord.codeStart = mono.mono_jit_info_get_code_start(info);
    return &codeInfoRecord;
}

// One allocation: the record, then the file name it points at.
ScriptSourceLocation* SourceLocation(ScriptMethodPtr method, uint32_t codeOffset, ScriptDomainPtr domain)
{
    MonoDebugSourceLocation* found =
        mono.mono_debug_lookup_source_location(M(method), codeOffset, As<MonoDomain*>(domain));
    if (!found)
        return nullptr;
    const char* file = found->source_file ? found->source_file : "";
    size_t fileBytes = std::strlen(file) + 1;
    auto* record = static_cast<ScriptSourceLocation*>(std::malloc(sizeof(ScriptSourceLocation) + fileBytes));
    if (record) {
        // The first byte behind the record. As the name shares the record's block,
        // FreeSourceLocation releases both with one call.
        char* copy = reinterpret_cast<char*>(record + 1);
        std::memcpy(copy, file, fileBytes);
        record->file = copy;
        // Mono's row is unsigned; a row too large for a signed 32-bit line is limited to the
        // largest one instead of turning negative.
        record->line = found->row > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(found->row);
    }
    // Freed only after the name has been copied, because file may point into it. This also runs
    // when malloc failed, and the function then returns null.
    mono.mono_debug_free_source_location(found);
    return record;
}
void FreeSourceLocation(ScriptSourceLocation* location) { std::free(location); }

// Gathers objects between BeginWalk and EndWalk, so the batch function gets them in a single call.
// The caller owns the walk and ends it with EndWalk.
struct Walk {
    std::vector<void*> objects;
    ScriptWalkBatch batch = nullptr;
    void* userData = nullptr;
};
ScriptWalkPtr BeginWalk(ScriptImagePtr, uint32_t expectedCount, ScriptWalkBatch batch, void* userData)
{
    auto* walk = new Walk;
    // The expected count just saves reallocations; more objects than that may be added.
    walk->objects.reserve(expectedCount);
    walk->batch = batch;
    walk->userData = userData;
    return As<ScriptWalkPtr>(walk);
}
void WalkAddObject(ScriptObjectPtr object, ScriptWalkPtr walk)
{
    if (walk && object)
        As<Walk*>(walk)->objects.push_back(object);
}
void RunWalk(ScriptWalkPtr walk)
{
    Walk* record = As<Walk*>(walk);
    // An empty walk makes no call at all. The objects stay in the record, so running the same walk
    // twice reports them twice.
    if (record && record->batch && !record->objects.empty())
        record->batch(record->objects.data(), static_cast<uint32_t>(record->objects.size()), record->userData);
}
void EndWalk(ScriptWalkPtr walk) { delete As<Walk*>(walk); }

ScriptRuntimeApi MakeTable()
{
    ScriptRuntimeApi api;
// Takes the function in this namespace that has the entry's name, so an entry without such a
// function, or with one of another type, stops the build instead of leaving a gap in the table.
#define MONO_TABLE_ENTRY(name, result, parameters) api.name = &name;
    SCRIPT_RUNTIME_ENTRIES(MONO_TABLE_ENTRY)
#undef MONO_TABLE_ENTRY
    return api;
}

}  // namespace

// The offsets, in bytes, for a 64-bit Mono. In a string the 4-byte length at 16 is followed
// directly by the characters at 20; in an array the length sits at 24 and the elements start at
// 32. MeasureLayout measures the same places on the running runtime, so a Mono with another layout
// is refused at its start.
ScriptObjectLayout MonoExpectedObjectLayout()
{
    ScriptObjectLayout layout;
    layout.objectHeaderSize = 16;
    layout.stringLengthOffset = 16;
    layout.stringCharsOffset = 20;
    layout.arrayLengthOffset = 24;
    layout.arrayDataOffset = 32;
    layout.boxedValueOffset = 16;
    layout.referenceElementSize = 8;
    layout.wrapperNativePointerOffset = 0;
    layout.classWordOffset = 0;
    layout.classRecordClassOffset = 0;
    return layout;
}

bool MonoScriptRuntimeInstall(const char* libraryName)
{
    // Tested before the library is opened, so a second installation changes nothing; the installed
    // table has to be removed first.
    if (ScriptRuntimeApiInstalled()) {
        ReportAdapter("a script runtime table is installed already", "");
        return false;
    }
    // RTLD_NOW brings out unresolved symbols here and not at some later call. RTLD_GLOBAL lets
    // libraries loaded afterwards find Mono's symbols.
    void* handle = ::dlopen(libraryName, RTLD_NOW | RTLD_GLOBAL);
    if (!handle) {
        const char* why = ::dlerror();
        ReportAdapter("the runtime library does not load: ", why ? why : libraryName);
        return false;
    }
    // The addresses are gathered in a local copy, so a library that lacks one of them leaves mono
    // as it was.
    MonoFunctions resolved;
// Looks up one name and ends the installation at the first that is missing, naming it in the
// report and closing the library. The entry points added to the list therefore become a
// requirement on the library.
#define MONO_RESOLVE(name)                                                     \
    resolved.name = reinterpret_cast<decltype(&::name)>(::dlsym(handle, #name)); \
    if (!resolved.name) {                                                      \
        ReportAdapter("the runtime library lacks the entry point ", #name);    \
        ::dlclose(handle);                                                     \
        return false;                                                          \
    }
    MONO_FUNCTIONS(MONO_RESOLVE)
#undef MONO_RESOLVE

    // Hybrid suspension (Debian's default) blocks collections while an attached thread runs long
    // native code; the runtime reads the mode once, at its start.
    ::setenv("MONO_THREADS_SUSPEND", "preemptive", 1);
    // Earlier handlers (the sanitizers') still see native faults.
    resolved.mono_set_signal_chaining(1);

    if (!InstallScriptRuntimeApi(MakeTable(), MonoExpectedObjectLayout())) {
        ReportAdapter("the script runtime table is refused", "");
        return false;
    }
    mono = resolved;
    library = handle;
    return true;
}

// Removes the table alone. The library stays open and mono keeps its pointers, so functions of
// this adapter that Mono itself calls still find them.
void MonoScriptRuntimeUninstall() { UninstallScriptRuntimeApi(); }
