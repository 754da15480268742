/*
 * Serves a script runtime from plain C++ records held in memory, so that callers of the
 * ScriptRuntimeApi table get working answers without a virtual machine. The constructor fills the
 * table with counted wrappers; a call through it is first logged by Tally and then reaches a Fake
 * function, which turns its handles back into records and reads or changes them. The public
 * methods work on the same records from the other side: they declare images, classes, fields and
 * methods, and report what the calls left behind. Both sides meet in one State, which the free
 * functions find through the global pointer current, so a runtime object must exist before an
 * entry is called. The State mutex is not recursive, which decides which functions may call each
 * other while holding it.
 */
#include "platform/script_fake/script_fake_runtime.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "core/log/report.h"

// ================================================================ records behind the handles

namespace {

struct FakeClass;
struct FakeImage;

// Each class record embeds one of these, and its address is the type handle. The code says which
// kind of type it is and klass leads back to the class.
struct FakeType {
    int32_t code = 18;
    FakeClass* klass = nullptr;
};

// Embedded in its image, so an assembly handle is an address inside the image record and differs
// from the image handle. The pointer leads back from one to the other.
struct FakeAssembly {
    FakeImage* image = nullptr;
};

// The class list borrows its pointers and holds only classes that can be found by name: nested
// classes sit in their nesting class and array classes in their element class.
struct FakeImage {
    std::string name;
    std::vector<FakeClass*> classes;
    FakeAssembly assembly;
    // Raised by a successful open from data and lowered by a close. The record itself stays alive
    // whatever the count is.
    int32_t openReferences = 0;
};

struct FakeField {
    std::string name;
    FakeType* type = nullptr;
    uint32_t flags = 0;
    // Bytes from the start of the object, header included. It stays 0 for a field added with flag
    // bit 0x10, which takes no room in the instance.
    uint32_t offset = 0;
    FakeClass* declaring = nullptr;
};

struct FakeMethod;
// Embedded in its method. A signature handle is the address of this record, and the pointer back
// to the method gives the parameters and return type.
struct FakeSignature {
    FakeMethod* method = nullptr;
};

// The record must not move once created, because both the method handle and the signature handle
// are addresses into it.
struct FakeMethod {
    std::string name;
    FakeClass* klass = nullptr;
    ScriptFakeRuntime::MethodDeclaration declaration;
    FakeSignature signature;
};

// Members are listed in the order they were added, which is also the order in which the iterating
// entries hand them out. The lists hold the class's own members; code that wants inherited ones
// walks parent.
struct FakeClass {
    std::string name;
    std::string nameSpace;
    FakeImage* image = nullptr;
    FakeClass* parent = nullptr;
    ScriptFakeRuntime::ClassDeclaration declaration;
    FakeType type;
    std::vector<FakeField*> fields;
    std::vector<FakeMethod*> methods;
    std::vector<FakeClass*> nested;
    void* userData = nullptr;
    uint32_t instanceSize = 0;     // bytes, header included; grows with the class's own fields
    bool hasDerivedFields = false;  // a derived class laid out fields after this one's
    uint32_t valueSize = 8;        // bytes as an array element or inline value
    // Set for array classes and null for others, which is how the array entries tell whether a
    // class is an array class.
    FakeClass* elementClass = nullptr;
    uint32_t rank = 0;
    // Array classes by rank, made on first request. Keeping them gives the same class handle each
    // time, so callers can compare array classes by address.
    std::map<uint32_t, FakeClass*> arrayClasses;
};

// The names are copied in when the load fails, and the record is kept until the runtime object
// goes, so an error handle stays valid after it has been taken.
struct FakeLoadError {
    std::string className;
    std::string methodName;
};

// One walk between FakeBeginWalk and FakeEndWalk: objects collect here, and FakeRunWalk hands them
// to the batch function together with userData.
struct FakeWalk {
    std::vector<void*> objects;
    ScriptWalkBatch batch = nullptr;
    void* userData = nullptr;
};

// Object header words: the class, the allocation size in bytes, one spare word.
constexpr uint32_t HeaderSize = 24;
// The length takes four bytes, so the characters start right behind it at 28.
constexpr uint32_t StringLengthOffset = 24;
constexpr uint32_t StringCharsOffset = 28;
// The length is a 64-bit value in bytes 32 to 39, and the elements start at 40. Bytes 24 to 31 are
// left zero.
constexpr uint32_t ArrayLengthOffset = 32;
constexpr uint32_t ArrayDataOffset = 40;
constexpr uint32_t BoxedValueOffset = 24;
constexpr const char* ConstructorName = ".ctor";

// An unchecked cast: the handle must have come from To with the same record type. An image handle
// read as an assembly, for instance, would give a wrong address. Null stays null.
template <typename Record, typename Handle>
Record* From(Handle handle)
{
    return reinterpret_cast<Record*>(handle);
}
template <typename Handle, typename Record>
Handle To(Record* record)
{
    return reinterpret_cast<Handle>(record);
}

// Reads the first word, where Allocate stored the class. The object must not be null. Copying the
// bytes avoids reading the storage through an unrelated pointer type.
FakeClass* ClassOfObject(const void* object)
{
    FakeClass* klass = nullptr;
    std::memcpy(&klass, object, sizeof(klass));
    return klass;
}

// Header plus the fields of the class and its bases, as they stand now.
uint32_t InstanceSize(const FakeClass* klass)
{
    // NewClass starts a class at the bare header size and does not add its bases, so the largest
    // value in the chain is the real size. ArgumentException holds 24 itself, its base Exception
    // holds 32, and the result is 32.
    uint32_t size = klass->instanceSize;
    for (const FakeClass* base = klass->parent; base != nullptr; base = base->parent)
        size = std::max(size, base->instanceSize);
    return size;
}

// A class derives from itself here. Interfaces are not looked at, and a null class gives false.
bool Derives(const FakeClass* klass, const FakeClass* base)
{
    for (; klass != nullptr; klass = klass->parent)
        if (klass == base)
            return true;
    return false;
}

char* OwnedCopy(const std::string& text);

// UTF-8 to UTF-16; false on any invalid sequence (overlong, surrogate, beyond U+10FFFF, cut).
bool DecodeUtf8(const unsigned char* bytes, size_t count, std::u16string& out)
{
    // On failure the output keeps the units decoded before the bad sequence; MakeException uses
    // that prefix.
    out.clear();
    size_t i = 0;
    while (i < count) {
        const uint32_t lead = bytes[i];
        uint32_t code = 0;
        size_t extra = 0;
        uint32_t minimum = 0;
        // Each branch takes the payload bits of the lead byte, the number of bytes that follow and
        // the smallest code that needs such a length. The minimum is what exposes overlong forms
        // later.
        if (lead < 0x80) {
            code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            code = lead & 0x1F, extra = 1, minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            code = lead & 0x0F, extra = 2, minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            code = lead & 0x07, extra = 3, minimum = 0x10000;
        } else {
            // Reached by a continuation byte standing where a lead should be, 0x80 to 0xBF, and by
            // 0xF8 and above.
            return false;
        }
        // Compares with the bytes left, which cannot wrap because i is below count. With two bytes
        // in all and a lead of 0xE2, two more are needed but one is left, so the text is refused
        // before reading past the end.
        if (extra > count - i - 1)
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            const uint32_t next = bytes[i + k];
            if ((next & 0xC0) != 0x80)
                return false;
            // Each following byte adds six bits. E2 82 AC starts with 0x2, becomes 0x82, then
            // 0x20AC.
            code = (code << 6) | (next & 0x3F);
        }
        // C0 80 decodes to 0, below the minimum of 0x80 for two bytes, and is refused. Without the
        // surrogate range here, three-byte forms of D800 to DFFF would put lone halves into the
        // string.
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        // Codes past 16 bits become a surrogate pair. 0x1F600 less 0x10000 is 0xF600: the upper
        // ten bits 0x3D give D83D and the lower ten bits 0x200 give DE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
        i += extra + 1;
    }
    return true;
}

// Tells whether a surrogate half stands without its partner: a high one not followed by a low one,
// or a low one not preceded by a high one.
bool HasLoneSurrogate(const std::u16string& units)
{
    for (size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF)
                return true;
            // Steps over the low half of a good pair, which would otherwise be judged alone on the
            // next turn and reported.
            ++i;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return true;
        }
    }
    return false;
}

// The reverse of DecodeUtf8, except that it cannot fail: bad input is replaced, not refused. It
// goes by the count, so zero units inside the text are encoded like others.
std::string EncodeUtf8(const char16_t* units, size_t count)
{
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        uint32_t code = units[i];
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            // Joins a pair again: D83D DE00 gives 0x3D shifted to 0xF400, plus 0x200, plus
            // 0x10000, which is 0x1F600. The extra step of i then skips the low half.
            code = 0x10000 + ((code - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            // A lone half has no UTF-8 form, so the replacement character takes its place and
            // comes out as EF BF BD.
            code = 0xFFFD;
        }
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (code >> 6)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (code >> 12)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (code >> 18)));
            out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    return out;
}

}  // namespace

// ================================================================ state

// Direct entries are a fixed set of distinct functions, each bound to one method when first
// handed out; methods past the set go through Invoke.
constexpr size_t DirectEntryCount = 64;

// Owns the records behind all handles. They are held through unique_ptr so that their addresses
// stay put while the vectors grow; a vector of plain records would leave handles dangling after a
// reallocation. Raw pointers in the maps and in other records are borrowed from these vectors.
struct ScriptFakeRuntime::State {
    // A function holding this must not call one that locks it again, such as OwnedCopy, Tally,
    // AttributesOf or FakeInvoke: the thread would block on itself.
    mutable std::mutex mutex;
    // Filled once by the constructor. The direct entries call back through this table so that
    // their calls are counted too.
    ScriptRuntimeApi api;

    std::vector<std::unique_ptr<FakeImage>> images;
    std::vector<std::unique_ptr<FakeClass>> classes;
    std::vector<std::unique_ptr<FakeField>> fields;
    std::vector<std::unique_ptr<FakeMethod>> methods;
    // Script objects in the order they were made, which ObjectMark and DropObjectsMadeSince depend
    // on. Blocks of 64-bit words keep the eight-byte words of an object aligned.
    std::vector<std::unique_ptr<uint64_t[]>> objects;
    std::vector<std::unique_ptr<FakeWalk>> walks;
    std::vector<std::unique_ptr<FakeLoadError>> loadErrors;
    // Filled by the constructor. Code that reads it with brackets must use a name filled there,
    // since brackets would insert a null class for an unknown one.
    std::map<std::string, FakeClass*> coreClasses;
    // Attribute classes by the address of the class, method or field record that carries them.
    std::map<const void*, std::vector<FakeClass*>> attributes;
    std::map<const FakeClass*, std::vector<FakeClass*>> interfaces;

    // Stands for an assembly file: opening data with exactly these bytes yields the image. A
    // status of 0 means success; another value makes that step fail and is passed on to the
    // caller.
    struct ImageData {
        FakeImage* image;
        std::string bytes;
        int32_t openStatus;
        int32_t loadStatus;
    };
    std::vector<ImageData> imageData;
    // In load order and without repeats, with the core image first. Loading by name searches this
    // list and not all images.
    std::vector<FakeImage*> loadedImages;
    FakeImage* coreImage = nullptr;

    std::vector<void*> handles;  // index = handle; null = free slot
    // Tally compares the calling thread with this set, and the attach and detach entries change
    // it.
    std::set<std::thread::id> attachedThreads;
    bool rootDomainFails = false;
    bool rootDomainCreated = false;
    // The exception a native call has left for the script code around it. There is one slot for
    // the whole runtime, and FakeInvoke empties it when the method body returns.
    ScriptExceptionPtr pending = nullptr;
    // Borrowed from loadErrors; clearing it does not free the record.
    FakeLoadError* pendingLoadError = nullptr;

    // Counts and log are raised together in Tally, the counts by entry and the log by order.
    std::array<uint32_t, ScriptRuntimeEntryCount> counts{};
    std::vector<ScriptRuntimeEntry> log;
    uint32_t unattachedCalls = 0;
    uint32_t unsupportedCalls = 0;
    // Buffers handed out by OwnedCopy and not yet given back. A caller that frees all it received
    // brings this to zero.
    int32_t outstandingCopies = 0;

    std::vector<ScriptFakeRuntime::InternalCall> internalCalls;
    std::vector<std::string> options;
    std::string assemblyFolder;
    std::string configurationFolder;
    std::string searchPath;
    ScriptPathCheckHook pathCheck = nullptr;
    ScriptLibraryNameMapper nameMapper = nullptr;
    ScriptLibraryLoadHook loadHook = nullptr;
    void* settings = nullptr;
    // The method each direct entry runs, by entry; null: not handed out yet.
    std::array<ScriptMethodPtr, DirectEntryCount> directMethods{};

    // ---- helpers (the mutex is held by the caller where it says so) ----
    FakeClass* NewClass(FakeImage* image, const char* nameSpace, const char* name, FakeClass* parent,
                        const ClassDeclaration& declaration, int32_t typeCode)
    {
        // The caller holds the mutex, apart from the constructor, which builds the core classes
        // without it.
        auto klass = std::make_unique<FakeClass>();
        klass->name = name;
        klass->nameSpace = nameSpace;
        klass->image = image;
        klass->parent = parent;
        klass->declaration = declaration;
        klass->type.klass = klass.get();
        klass->type.code = typeCode;
        // Only the header, even when the parent has fields; InstanceSize brings the bases in when
        // a size is needed.
        klass->instanceSize = HeaderSize;
        // Zero means not declared and leaves the eight bytes of a reference.
        if (declaration.valueSize != 0)
            klass->valueSize = declaration.valueSize;
        // Taken before the move, after which the unique_ptr no longer holds the class.
        FakeClass* raw = klass.get();
        classes.push_back(std::move(klass));
        // A nested class goes to its nesting class alone, so FindClass does not see it; it is
        // reached by iterating the nested classes.
        if (declaration.nestingClass != nullptr)
            From<FakeClass>(declaration.nestingClass)->nested.push_back(raw);
        else
            image->classes.push_back(raw);
        return raw;
    }

    // Makes a zeroed object and writes its first two header words. Bytes must cover at least the
    // header, and the caller holds the mutex because the object list grows. No constructor runs,
    // so the fields start as zero or null.
    void* Allocate(FakeClass* klass, size_t bytes)
    {
        // Rounds up to whole words: 36 bytes become 5 words, and the size word then records 40,
        // not 36.
        const size_t words = (bytes + 7) / 8;
        auto block = std::make_unique<uint64_t[]>(words);
        void* object = block.get();
        std::memcpy(object, &klass, sizeof(klass));
        const uint64_t size = words * 8;
        std::memcpy(static_cast<char*>(object) + 8, &size, sizeof(size));
        objects.push_back(std::move(block));
        return object;
    }

    // The caller holds the mutex. The two extra bytes stay zero and end the text: three characters
    // need 28 + 6 + 2 = 36 bytes.
    ScriptStringPtr MakeString(const std::u16string& units)
    {
        void* object = Allocate(coreClasses["String"], StringCharsOffset + units.size() * 2 + 2);
        // Counts UTF-16 units and not characters, so a surrogate pair counts as two.
        const int32_t length = static_cast<int32_t>(units.size());
        std::memcpy(static_cast<char*>(object) + StringLengthOffset, &length, sizeof(length));
        if (!units.empty())
            std::memcpy(static_cast<char*>(object) + StringCharsOffset, units.data(), units.size() * 2);
        return static_cast<ScriptStringPtr>(static_cast<ScriptObjectPtr>(object));
    }

    // Compares name and namespace exactly and returns the first match in the order of adding, or
    // null. The caller holds the mutex and passes a real image.
    FakeClass* FindClass(const FakeImage* image, const char* nameSpace, const char* name) const
    {
        for (FakeClass* klass : image->classes)
            if (klass->name == name && klass->nameSpace == nameSpace)
                return klass;
        return nullptr;
    }

    // Starts at the class itself, so a field declared there hides one of the same name in a base.
    FakeField* FieldInHierarchy(FakeClass* klass, const char* name) const
    {
        for (; klass != nullptr; klass = klass->parent)
            for (FakeField* field : klass->fields)
                if (field->name == name)
                    return field;
        return nullptr;
    }

    // The caller holds the mutex. A null class gives a null exception, which lets callers pass the
    // result of a failed class lookup straight in.
    ScriptExceptionPtr MakeException(FakeClass* klass, const std::string& message)
    {
        if (klass == nullptr)
            return nullptr;
        void* object = Allocate(klass, InstanceSize(klass));
        // The decoding result is not looked at: a message with invalid UTF-8 keeps the text before
        // the first bad sequence.
        ScriptObjectPtr text = MakeString([&] {
            std::u16string units;
            DecodeUtf8(reinterpret_cast<const unsigned char*>(message.data()), message.size(), units);
            return units;
        }());
        // Looked up through the bases, since the built-in exception kinds inherit the field from
        // Exception. A class without such a field still gives an object, but one without text.
        FakeField* field = FieldInHierarchy(klass, "_message");
        if (field != nullptr)
            std::memcpy(static_cast<char*>(object) + field->offset, &text, sizeof(text));
        return static_cast<ScriptExceptionPtr>(static_cast<ScriptObjectPtr>(object));
    }

    // Finds or makes the array class for an element class and a rank of 1 or more. The caller
    // holds the mutex, since a new class changes several lists.
    FakeClass* ArrayClassOf(FakeClass* element, uint32_t rank)
    {
        auto found = element->arrayClasses.find(rank);
        if (found != element->arrayClasses.end())
            return found->second;
        // One comma fewer than the rank: Int32 with rank 1 is named Int32[], with rank 3
        // Int32[,,].
        std::string name = element->name + "[";
        for (uint32_t i = 1; i < rank; ++i)
            name += ",";
        name += "]";
        FakeClass* array = NewClass(element->image, element->nameSpace.c_str(), name.c_str(), coreClasses["Array"],
                                    ClassDeclaration{}, rank == 1 ? 29 : 20);
        // Array classes are found through their element class, not by name.
        auto& list = element->image->classes;
        // NewClass has just put the array class into the image's list, so it is taken out again
        // here.
        list.erase(std::remove(list.begin(), list.end(), array), list.end());
        array->elementClass = element;
        array->rank = rank;
        element->arrayClasses[rank] = array;
        return array;
    }

    // The caller holds the mutex, and arrayClass must have an element class. Three Int32 elements
    // need 40 + 12 = 52 bytes, which Allocate rounds to 56. The element size is the one that holds
    // now, so fields of a value type must be added before arrays of it are made.
    ScriptArrayPtr MakeArray(FakeClass* arrayClass, uintptr_t length)
    {
        const uint32_t elementSize = arrayClass->elementClass->valueSize;
        void* object = Allocate(arrayClass, ArrayDataOffset + length * elementSize);
        const uint64_t wide = length;
        std::memcpy(static_cast<char*>(object) + ArrayLengthOffset, &wide, sizeof(wide));
        return static_cast<ScriptArrayPtr>(static_cast<ScriptObjectPtr>(object));
    }
};

namespace {

// The table entries are plain functions with no argument for the runtime, so they reach the state
// through this pointer. The constructor sets it and the destructor clears it, which limits the
// program to one fake runtime at a time.
ScriptFakeRuntime::State* current = nullptr;

// Does not test the pointer: the entries may run only while a runtime object lives.
ScriptFakeRuntime::State& S() { return *current; }

// Copies text, with its ending zero, into memory that the caller gives back through FakeFree or,
// for an assembly name, FakeFreeAssemblyName. It comes from malloc because both release it with
// free. The mutex is taken here, so the caller must not hold it.
char* OwnedCopy(const std::string& text)
{
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    std::lock_guard<std::mutex> lock(S().mutex);
    ++S().outstandingCopies;
    return copy;
}

// Runs before the entry's own work and lets go of the mutex before that work starts. A call made
// from inside another therefore stands after it in the log.
void Tally(ScriptRuntimeEntry entry)
{
    ScriptFakeRuntime::State& state = S();
    std::lock_guard<std::mutex> lock(state.mutex);
    ++state.counts[static_cast<uint32_t>(entry)];
    state.log.push_back(entry);
    // Threads are checked only while a root domain exists. The two entries left out are those a
    // thread needs in order to find out whether it is attached and to attach itself.
    if (state.rootDomainCreated && entry != ScriptRuntimeEntry::CurrentThread &&
        entry != ScriptRuntimeEntry::AttachThread &&
        state.attachedThreads.count(std::this_thread::get_id()) == 0)
        ++state.unattachedCalls;
}

// Marks a call to an entry that has no working answer here, so that a caller's dependence on it
// shows in UnsupportedCalls.
void Unsupported()
{
    std::lock_guard<std::mutex> lock(S().mutex);
    ++S().unsupportedCalls;
}

template <ScriptRuntimeEntry Entry, auto Implementation>
struct Counted;

// Takes the signature apart from the function pointer, so that each entry gets a static function
// of exactly the type its table slot needs. Fake functions that call each other directly bypass
// this wrapper and add nothing to the log.
template <ScriptRuntimeEntry Entry, typename Result, typename... Arguments, Result (*Implementation)(Arguments...)>
struct Counted<Entry, Implementation> {
    static Result Call(Arguments... arguments)
    {
        Tally(Entry);
        return Implementation(arguments...);
    }
};

using Lock = std::lock_guard<std::mutex>;

// ================================================================ entries: set-up and shut-down

void FakeSetDirectories(const char* assemblyFolder, const char* configurationFolder)
{
    // Null becomes an empty string, because a std::string cannot be assigned from a null pointer.
    Lock lock(S().mutex);
    S().assemblyFolder = assemblyFolder != nullptr ? assemblyFolder : "";
    S().configurationFolder = configurationFolder != nullptr ? configurationFolder : "";
}
void FakeSetAssemblySearchPath(const char* searchPath)
{
    Lock lock(S().mutex);
    S().searchPath = searchPath != nullptr ? searchPath : "";
}
// Does nothing itself, like the other empty entries in this section. The call still shows in the
// counts and the log through its wrapper, which allows the order of a start to be checked.
void FakeLoadConfiguration(int32_t) {}
void FakeEnableDebugInformation(int32_t) {}
intptr_t FakeSetupQuery(int32_t) { return 0x5eed; }
void FakeSetupApply(int32_t, intptr_t, int32_t) {}
void FakeParseOptions(int32_t count, const char* const* options, int32_t)
{
    Lock lock(S().mutex);
    // Each call replaces the options of the one before; they do not add up.
    S().options.clear();
    // The count may exceed the array when the start passes {""} for null options: read one.
    if (options != nullptr && count >= 0)
        for (int32_t i = 0; i < (count == 0 ? 1 : count) && options[i] != nullptr; ++i) {
            // An empty option is stored and then ends the reading. For {""} with a count of 3 the
            // result is one empty string, and the two places past the array are not touched. A
            // negative count or a null array leaves the list empty.
            S().options.emplace_back(options[i]);
            if (S().options.back().empty())
                break;
        }
}
// The domain handle is just the address of the state, a token that is not null; the entries that
// receive a domain do not look into it. When failure is switched on, the created flag is left as
// it was.
ScriptDomainPtr FakeCreateRootDomain(const char*, const char*)
{
    Lock lock(S().mutex);
    if (S().rootDomainFails)
        return nullptr;
    S().rootDomainCreated = true;
    return To<ScriptDomainPtr>(current);
}
// Gives the same token on each attached thread, so the result tells whether the thread is attached
// and not which thread it is.
ScriptThreadPtr FakeCurrentThread()
{
    Lock lock(S().mutex);
    const bool attached = S().attachedThreads.count(std::this_thread::get_id()) != 0;
    return attached ? To<ScriptThreadPtr>(current) : nullptr;
}
void FakeSetMainThread(ScriptThreadPtr) {}
// Keeps the address and not the contents, so the record must outlive its readers.
void FakeSetSettingsRecord(void* settings)
{
    Lock lock(S().mutex);
    S().settings = settings;
}
void FakeSetupFinal(int32_t) {}
// Keeps the load hook alone; the symbol and free hooks and the user data are dropped.
void FakeSetNativeLibraryHooks(ScriptLibraryLoadHook load, ScriptLibrarySymbolHook, ScriptLibraryFreeHook, void*)
{
    Lock lock(S().mutex);
    S().loadHook = load;
}
void FakeSetLibraryNameMapper(ScriptLibraryNameMapper mapper)
{
    Lock lock(S().mutex);
    S().nameMapper = mapper;
}
void FakeSetPathCheckHook(ScriptPathCheckHook check)
{
    Lock lock(S().mutex);
    S().pathCheck = check;
}
void FakeBeforeCoreLoad1(int32_t) {}
void FakeBeforeCoreLoad2(int32_t) {}
void FakeBeforeCoreLoad3(int32_t) {}
void FakeBeforeCleanup1() {}
void FakeBeforeCleanup2() {}
void FakeBeforeCleanup3() {}
void FakeBeforeCleanup4() {}
ScriptDomainPtr FakeRootDomain()
{
    Lock lock(S().mutex);
    return S().rootDomainCreated ? To<ScriptDomainPtr>(current) : nullptr;
}
// Only lowers the flag. Images, classes and objects remain, the domain entries answer null again,
// and Tally stops checking threads.
void FakeCleanup(ScriptDomainPtr)
{
    Lock lock(S().mutex);
    S().rootDomainCreated = false;
}

// ================================================================ entries: domains and threads

ScriptDomainPtr FakeCurrentDomain() { return FakeRootDomain(); }
// The set holds a thread once, so attaching twice is undone by one detach.
ScriptThreadPtr FakeAttachThread(ScriptDomainPtr)
{
    Lock lock(S().mutex);
    S().attachedThreads.insert(std::this_thread::get_id());
    return To<ScriptThreadPtr>(current);
}
// Detaches the calling thread, whatever handle is passed.
void FakeDetachThread(ScriptThreadPtr)
{
    Lock lock(S().mutex);
    S().attachedThreads.erase(std::this_thread::get_id());
}
intptr_t FakeOldestGeneration() { return 2; }
void FakeCollect(intptr_t) {}

// ================================================================ entries: assemblies and images

ScriptImagePtr FakeOpenImageFromData(const char* bytes, uint32_t byteCount, int32_t, int32_t* status, int32_t,
                                     const char*)
{
    Lock lock(S().mutex);
    // Built from the byte count, so zero bytes inside the data are kept. Null data is treated as
    // empty whatever the count says.
    const std::string data(bytes != nullptr ? bytes : "", bytes != nullptr ? byteCount : 0);
    for (const ScriptFakeRuntime::State::ImageData& entry : S().imageData) {
        if (entry.bytes != data)
            continue;
        if (status != nullptr)
            *status = entry.openStatus;
        // A failed open hands out no image and so counts no reference.
        if (entry.openStatus != 0)
            return nullptr;
        ++entry.image->openReferences;
        return To<ScriptImagePtr>(entry.image);
    }
    if (status != nullptr)
        *status = ScriptFakeRuntime::BadImageStatus;
    return nullptr;
}
ScriptAssemblyPtr FakeLoadAssemblyFromImage(ScriptImagePtr image, const char*, int32_t* status, int32_t)
{
    Lock lock(S().mutex);
    FakeImage* record = From<FakeImage>(image);
    // An image without registered data loads with status 0. If several data entries name the same
    // image, the last one decides, because the loop runs to the end.
    int32_t code = record == nullptr ? ScriptFakeRuntime::BadImageStatus : 0;
    for (const ScriptFakeRuntime::State::ImageData& entry : S().imageData)
        if (entry.image == record)
            code = entry.loadStatus;
    if (status != nullptr)
        *status = code;
    if (code != 0)
        return nullptr;
    // Loading again returns the same assembly handle and adds no second entry to the list.
    if (std::find(S().loadedImages.begin(), S().loadedImages.end(), record) == S().loadedImages.end())
        S().loadedImages.push_back(record);
    return To<ScriptAssemblyPtr>(&record->assembly);
}
// The image handle goes on working after this; closing changes the count and nothing else.
void FakeCloseImage(ScriptImagePtr image)
{
    Lock lock(S().mutex);
    if (image != nullptr)
        --From<FakeImage>(image)->openReferences;
}
ScriptImagePtr FakeAssemblyImage(ScriptAssemblyPtr assembly)
{
    return assembly != nullptr ? To<ScriptImagePtr>(From<FakeAssembly>(assembly)->image) : nullptr;
}
int32_t FakeParseAssemblyName(const char* name, ScriptAssemblyName* out)
{
    if (name == nullptr || *name == '\0' || out == nullptr)
        return 0;
    // The record is an owned copy of the simple name (text before the first ',').
    const char* comma = std::strchr(name, ',');
    // For "Game, Version=1.0" the copy is "Game"; a name without a comma is copied whole. The copy
    // belongs to the caller's record until FakeFreeAssemblyName.
    out->runtimeRecord = OwnedCopy(comma != nullptr ? std::string(name, comma) : std::string(name));
    return 1;
}
void FakeFreeAssemblyName(ScriptAssemblyName* name)
{
    if (name == nullptr || name->runtimeRecord == nullptr)
        return;
    // Clearing the pointer makes a second call on the same record return early, so the copy is
    // neither freed nor counted twice.
    std::free(name->runtimeRecord);
    name->runtimeRecord = nullptr;
    Lock lock(S().mutex);
    --S().outstandingCopies;
}
// Searches loaded images only: one that was added but not yet loaded gives null. The name must
// match exactly.
ScriptAssemblyPtr FakeLoadAssemblyByName(const ScriptAssemblyName* name)
{
    if (name == nullptr || name->runtimeRecord == nullptr)
        return nullptr;
    Lock lock(S().mutex);
    for (FakeImage* image : S().loadedImages)
        if (image->name == static_cast<const char*>(name->runtimeRecord))
            return To<ScriptAssemblyPtr>(&image->assembly);
    return nullptr;
}
ScriptImagePtr FakeCoreImage() { return To<ScriptImagePtr>(S().coreImage); }
// Missing arguments and unknown names alike give null. Nested classes are not found this way.
ScriptClassPtr FakeFindClass(ScriptImagePtr image, const char* nameSpace, const char* name)
{
    if (image == nullptr || nameSpace == nullptr || name == nullptr)
        return nullptr;
    Lock lock(S().mutex);
    return To<ScriptClassPtr>(S().FindClass(From<FakeImage>(image), nameSpace, name));
}
// The text belongs to the image record and lasts as long as the runtime object. Unlike the char*
// results elsewhere, it must not be passed to FakeFree.
const char* FakeImageName(ScriptImagePtr image) { return From<FakeImage>(image)->name.c_str(); }
ScriptClassPtr FakeCoreObjectClass() { return To<ScriptClassPtr>(S().coreClasses["Object"]); }

// ================================================================ entries: classes

FakeClass* C(ScriptClassPtr klass) { return From<FakeClass>(klass); }

// Like most class entries below, it reads the record without a null check, so the caller must pass
// a real class. The returned text belongs to the record.
const char* FakeClassName(ScriptClassPtr klass) { return C(klass)->name.c_str(); }
const char* FakeClassNamespace(ScriptClassPtr klass) { return C(klass)->nameSpace.c_str(); }
ScriptClassPtr FakeClassParent(ScriptClassPtr klass) { return To<ScriptClassPtr>(C(klass)->parent); }
ScriptClassPtr FakeClassNestingClass(ScriptClassPtr klass) { return C(klass)->declaration.nestingClass; }
ScriptImagePtr FakeClassImage(ScriptClassPtr klass) { return To<ScriptImagePtr>(C(klass)->image); }
uint32_t FakeClassFlags(ScriptClassPtr klass) { return C(klass)->declaration.flags; }
int32_t FakeIsSubclassOf(ScriptClassPtr klass, ScriptClassPtr other, int32_t checkInterfaces)
{
    if (klass == nullptr || other == nullptr)
        return 0;
    // Covers the class itself and its bases, which need no lock because a parent is fixed when the
    // class is made.
    if (Derives(C(klass), C(other)))
        return 1;
    if (checkInterfaces == 0 || !C(other)->declaration.isInterface)
        return 0;
    Lock lock(S().mutex);
    // Looks at the interfaces listed for the class and then for each base. An interface's own list
    // is not followed, so one that is reached through another interface has to be added to the
    // class as well.
    for (FakeClass* walk = C(klass); walk != nullptr; walk = walk->parent) {
        auto found = S().interfaces.find(walk);
        if (found != S().interfaces.end() &&
            std::find(found->second.begin(), found->second.end(), C(other)) != found->second.end())
            return 1;
    }
    return 0;
}
int32_t FakeIsValueType(ScriptClassPtr klass) { return C(klass)->declaration.isValueType ? 1 : 0; }
int32_t FakeIsEnum(ScriptClassPtr klass) { return C(klass)->declaration.isEnum ? 1 : 0; }
// An enum declared without a base type counts as Int32.
ScriptTypePtr FakeEnumBaseType(ScriptClassPtr klass)
{
    if (ScriptTypePtr declared = C(klass)->declaration.enumBaseType)
        return declared;
    return To<ScriptTypePtr>(&S().coreClasses["Int32"]->type);
}
int32_t FakeIsInterface(ScriptClassPtr klass) { return C(klass)->declaration.isInterface ? 1 : 0; }
int32_t FakeIsAbstract(ScriptClassPtr klass) { return C(klass)->declaration.isAbstract ? 1 : 0; }
int32_t FakeIsGeneric(ScriptClassPtr klass) { return C(klass)->declaration.isGeneric ? 1 : 0; }
int32_t FakeIsDelegate(ScriptClassPtr klass) { return C(klass)->declaration.isDelegate ? 1 : 0; }
// Returns the number given in the declaration. It is independent of the size that Allocate uses,
// so adding fields does not change it.
int32_t FakeClassInstanceSize(ScriptClassPtr klass) { return C(klass)->declaration.reportedInstanceSize; }
int32_t FakeArrayElementSize(ScriptClassPtr klass) { return static_cast<int32_t>(C(klass)->valueSize); }
// Takes the array class and gives the size of its elements, or 0 for a class that is no array.
// FakeArrayElementSize above takes the element class itself.
int32_t FakeArrayClassElementSize(ScriptClassPtr arrayClass)
{
    FakeClass* element = C(arrayClass)->elementClass;
    return element != nullptr ? static_cast<int32_t>(element->valueSize) : 0;
}
ScriptClassPtr FakeArrayElementClass(ScriptClassPtr arrayClass) { return To<ScriptClassPtr>(C(arrayClass)->elementClass); }
// Refuses rank 0 and makes the class on first request, hence the lock.
ScriptClassPtr FakeArrayClass(ScriptClassPtr elementClass, uint32_t rank)
{
    if (elementClass == nullptr || rank == 0)
        return nullptr;
    Lock lock(S().mutex);
    return To<ScriptClassPtr>(S().ArrayClassOf(C(elementClass), rank));
}
ScriptTypePtr FakeClassType(ScriptClassPtr klass) { return klass != nullptr ? To<ScriptTypePtr>(&C(klass)->type) : nullptr; }

// The caller's iterator holds the next index as a pointer value and must start as null. Over two
// items it goes from 0 to 1 to 2; the third call returns null and leaves it at 2, so further calls
// return null too. The list is read without the mutex, so members must not be added meanwhile.
template <typename Item>
Item* Iterate(const std::vector<Item*>& items, void** iterator)
{
    const uintptr_t next = reinterpret_cast<uintptr_t>(*iterator);
    if (next >= items.size())
        return nullptr;
    *iterator = reinterpret_cast<void*>(next + 1);
    return items[next];
}
ScriptFieldPtr FakeIterateFields(ScriptClassPtr klass, void** iterator)
{
    return To<ScriptFieldPtr>(Iterate(C(klass)->fields, iterator));
}
ScriptMethodPtr FakeIterateMethods(ScriptClassPtr klass, void** iterator)
{
    return To<ScriptMethodPtr>(Iterate(C(klass)->methods, iterator));
}
ScriptClassPtr FakeIterateNestedClasses(ScriptClassPtr klass, void** iterator)
{
    return To<ScriptClassPtr>(Iterate(C(klass)->nested, iterator));
}
// Searches the fields of this class alone; a caller that wants inherited fields has to walk the
// parents itself.
ScriptFieldPtr FakeFieldByName(ScriptClassPtr klass, const char* name)
{
    if (klass == nullptr || name == nullptr)
        return nullptr;
    for (FakeField* field : C(klass)->fields)
        if (field->name == name)
            return To<ScriptFieldPtr>(field);
    return nullptr;
}
// Like Mono, the fake keeps the engine's word beside the class record.
int32_t FakeClassUserDataOffset() { return -1; }
void FakeSetClassUserData(ScriptClassPtr klass, void* word) { C(klass)->userData = word; }
void* FakeClassUserData(ScriptClassPtr klass) { return C(klass)->userData; }

// ================================================================ entries: types and fields

FakeType* T(ScriptTypePtr type) { return From<FakeType>(type); }

int32_t FakeTypeCode(ScriptTypePtr type) { return T(type)->code; }
// Gives the full name, such as System.Int32, or the bare name when the namespace is empty. The
// caller gives the text back through FakeFree.
char* FakeTypeName(ScriptTypePtr type)
{
    const FakeClass* klass = T(type)->klass;
    return OwnedCopy(klass->nameSpace.empty() ? klass->name : klass->nameSpace + "." + klass->name);
}
ScriptClassPtr FakeClassFromType(ScriptTypePtr type) { return type != nullptr ? To<ScriptClassPtr>(T(type)->klass) : nullptr; }
ScriptClassPtr FakeClassOfType(ScriptTypePtr type) { return FakeClassFromType(type); }
ScriptObjectPtr FakeTypeObject(ScriptDomainPtr, ScriptTypePtr type)
{
    if (type == nullptr)
        return nullptr;
    Lock lock(S().mutex);
    // A new object is made on each call, so two objects for one type differ in address; compare
    // the types they hold instead.
    FakeClass* typeClass = S().coreClasses["RuntimeType"];
    void* object = S().Allocate(typeClass, InstanceSize(typeClass));
    // The type handle sits right after the header, in the eight bytes that the constructor adds to
    // the size of RuntimeType.
    std::memcpy(static_cast<char*>(object) + HeaderSize, &type, sizeof(type));
    return static_cast<ScriptObjectPtr>(object);
}
// Reads the word that FakeTypeObject wrote. The class of the object is not checked, so only such
// an object may be passed.
ScriptTypePtr FakeTypeOfTypeObject(ScriptObjectPtr typeObject)
{
    if (typeObject == nullptr)
        return nullptr;
    ScriptTypePtr type = nullptr;
    std::memcpy(&type, reinterpret_cast<const char*>(typeObject) + HeaderSize, sizeof(type));
    return type;
}

FakeField* F(ScriptFieldPtr field) { return From<FakeField>(field); }
const char* FakeFieldName(ScriptFieldPtr field) { return F(field)->name.c_str(); }
ScriptTypePtr FakeFieldType(ScriptFieldPtr field) { return To<ScriptTypePtr>(F(field)->type); }
uint32_t FakeFieldFlags(ScriptFieldPtr field) { return F(field)->flags; }
// Includes the header for value types too; for a value lying unboxed in memory, the header size
// has to be taken off.
uint32_t FakeFieldOffset(ScriptFieldPtr field) { return F(field)->offset; }
ScriptClassPtr FakeFieldDeclaringClass(ScriptFieldPtr field) { return To<ScriptClassPtr>(F(field)->declaring); }

// ================================================================ entries: methods and invocation

FakeMethod* M(ScriptMethodPtr method) { return From<FakeMethod>(method); }

const char* FakeMethodName(ScriptMethodPtr method) { return M(method)->name.c_str(); }
ScriptClassPtr FakeMethodClass(ScriptMethodPtr method) { return To<ScriptClassPtr>(M(method)->klass); }
ScriptSignaturePtr FakeMethodSignature(ScriptMethodPtr method)
{
    FakeMethod* record = M(method);
    // The normal way out needs no lock, because a method's declaration does not change after
    // AddMethod.
    if (record->declaration.signatureLoads)
        return To<ScriptSignaturePtr>(&record->signature);
    // Each failing call makes a new error, which takes the pending place from the one before. With
    // the flag off, the caller gets null and no pending error to explain it.
    if (record->declaration.pendingLoadErrorWhenUnloadable) {
        Lock lock(S().mutex);
        auto error = std::make_unique<FakeLoadError>();
        error->className = record->klass->name;
        error->methodName = record->name;
        S().pendingLoadError = error.get();
        S().loadErrors.push_back(std::move(error));
    }
    return nullptr;
}
const FakeMethod* SignatureMethod(ScriptSignaturePtr signature) { return From<FakeSignature>(signature)->method; }
uint32_t FakeSignatureParameterCount(ScriptSignaturePtr signature)
{
    return static_cast<uint32_t>(SignatureMethod(signature)->declaration.parameters.size());
}
int32_t FakeSignatureHasThis(ScriptSignaturePtr signature) { return SignatureMethod(signature)->declaration.isStatic ? 0 : 1; }
// A null return type in the declaration means no result, and the entry then answers with the Void
// type.
ScriptTypePtr FakeSignatureReturnType(ScriptSignaturePtr signature)
{
    const ScriptTypePtr type = SignatureMethod(signature)->declaration.returnType;
    return type != nullptr ? type : To<ScriptTypePtr>(&S().coreClasses["Void"]->type);
}
// Follows the cursor rule of Iterate: null to start, and unmoved at the end.
ScriptTypePtr FakeIterateParameterTypes(ScriptSignaturePtr signature, void** iterator)
{
    const std::vector<ScriptTypePtr>& parameters = SignatureMethod(signature)->declaration.parameters;
    const uintptr_t next = reinterpret_cast<uintptr_t>(*iterator);
    if (next >= parameters.size())
        return nullptr;
    *iterator = reinterpret_cast<void*>(next + 1);
    return parameters[next];
}
// Writes the class, the method and the parameter classes without namespaces, as in "Player:Move
// (Single,Int32)". The caller gives it back through FakeFree.
char* FakeSignatureText(ScriptMethodPtr method, int32_t)
{
    const FakeMethod* record = M(method);
    std::string text = record->klass->name + ":" + record->name + " (";
    for (size_t i = 0; i < record->declaration.parameters.size(); ++i)
        text += (i != 0 ? "," : "") + T(record->declaration.parameters[i])->klass->name;
    return OwnedCopy(text + ")");
}
int32_t FakeMethodKeptByLookup(ScriptMethodPtr method) { return M(method)->declaration.keptByLookup ? 1 : 0; }
int32_t FakeMethodHiddenFromLookup(ScriptMethodPtr method) { return M(method)->declaration.hiddenFromLookup ? 1 : 0; }
ScriptMethodPtr FakeVirtualMethod(ScriptObjectPtr object, ScriptMethodPtr method)
{
    if (object == nullptr || method == nullptr)
        return nullptr;
    // The most derived method of the same name and parameter count overrides.
    const FakeMethod* base = M(method);
    // Walks from the object's class towards the root, so the first match is the most derived one.
    // Parameter types are not compared: two overloads with the same name, count and staticness
    // count as one here.
    for (FakeClass* klass = ClassOfObject(object); klass != nullptr; klass = klass->parent)
        for (FakeMethod* candidate : klass->methods)
            if (candidate->name == base->name && candidate->declaration.parameters.size() == base->declaration.parameters.size() &&
                candidate->declaration.isStatic == base->declaration.isStatic)
                return To<ScriptMethodPtr>(candidate);
    // Nothing in the object's classes matches, so the method asked for stands.
    return method;
}
ScriptObjectPtr FakeInvoke(ScriptMethodPtr method, void* target, void** arguments, ScriptObjectPtr* exception)
{
    ScriptObjectPtr thrown = nullptr;
    ScriptObjectPtr result = nullptr;
    const FakeMethod* record = M(method);
    // Runs without the mutex, since a body may call entries that lock it. A method without a body
    // does nothing and returns null.
    if (record->declaration.body)
        result = record->declaration.body(target, arguments, &thrown);
    {
        // A native call the body made left an exception pending: it is thrown in the body.
        Lock lock(S().mutex);
        // An exception the body reported itself takes precedence over the pending one. The slot is
        // emptied in both cases, so that neither can surface in a later call.
        if (thrown == nullptr && S().pending != nullptr)
            thrown = S().pending;
        S().pending = nullptr;
    }
    // Written on success as well, as null, so the caller need not clear it first.
    if (exception != nullptr)
        *exception = thrown;
    return thrown != nullptr ? nullptr : result;
}
// The body has to return a boxed value, whose first byte after the header is read. A null result,
// which is also what a throwing body gives, counts as false.
int32_t FakeInvokeBool(ScriptMethodPtr method, void* target, void** arguments, ScriptObjectPtr* exception)
{
    const ScriptObjectPtr result = FakeInvoke(method, target, arguments, exception);
    if (result == nullptr)
        return 0;
    uint8_t value = 0;
    std::memcpy(&value, reinterpret_cast<const char*>(result) + BoxedValueOffset, sizeof(value));
    return value != 0 ? 1 : 0;
}
// A direct entry runs its method through the counted Invoke entry, so the call is logged and
// behaves as the general call does.
void* NoArguments[12] = {};
// Each Entry number makes a separate function with its own address. Such a function carries no
// data, so its number is all it has to find the method. The slot is read without the lock, which
// works because it is filled before the address is handed out and does not change afterwards.
template <size_t Entry>
void FakeDirectCall(ScriptObjectPtr target, ScriptObjectPtr* exception)
{
    S().api.Invoke(S().directMethods[Entry], target, NoArguments, exception);
}
template <size_t Entry>
uint8_t FakeDirectBoolCall(ScriptObjectPtr target, ScriptObjectPtr* exception)
{
    return S().api.InvokeBool(S().directMethods[Entry], target, NoArguments, exception) != 0 ? 1 : 0;
}
template <size_t Entry>
ScriptObjectPtr FakeDirectReferenceCall(ScriptObjectPtr target, ScriptObjectPtr* exception)
{
    return S().api.Invoke(S().directMethods[Entry], target, NoArguments, exception);
}
// Expands the numbers into three tables that share their places: place 5 in each leads to
// directMethods[5], and the tables differ only in the kind of result.
template <size_t... Entries>
constexpr auto MakeDirectCalls(std::index_sequence<Entries...>)
{
    struct Calls {
        std::array<ScriptDirectEntry, sizeof...(Entries)> nothing;
        std::array<ScriptDirectBoolEntry, sizeof...(Entries)> boolean;
        std::array<ScriptDirectReferenceEntry, sizeof...(Entries)> reference;
    };
    return Calls{{&FakeDirectCall<Entries>...}, {&FakeDirectBoolCall<Entries>...}, {&FakeDirectReferenceCall<Entries>...}};
}
constexpr auto DirectCalls = MakeDirectCalls(std::make_index_sequence<DirectEntryCount>());

// The result kinds of the Mono adapter's direct entries, by type code.
enum class DirectResult { Nothing, Bool, Reference, None };
// A null return type is the only way to Nothing.
DirectResult DirectResultOf(const FakeMethod& record)
{
    if (record.declaration.returnType == nullptr)
        return DirectResult::Nothing;
    // The numbers are those the classes here are made with: 2 is Boolean, 0x0e String, 0x12
    // ordinary classes, 0x14 arrays of several ranks, 0x1c Object and 0x1d arrays of rank 1. An
    // Int32 result, code 8, has no direct entry.
    switch (FakeTypeCode(record.declaration.returnType)) {
    case 2:
        return DirectResult::Bool;
    case 0x0e:
    case 0x12:
    case 0x14:
    case 0x1c:
    case 0x1d:
        return DirectResult::Reference;
    default:
        return DirectResult::None;
    }
}

// As the Mono adapter: a parameterless instance method that the target's class does not
// override, of the asked result kind; the entry's place, or DirectEntryCount for none.
size_t DirectPlaceOf(ScriptMethodPtr method, ScriptObjectPtr target, DirectResult result)
{
    if (method == nullptr || target == nullptr)
        return DirectEntryCount;
    const FakeMethod* record = M(method);
    // The override test comes before the lock is taken. It uses the same matching as a virtual
    // call, so a target whose class overrides the method gets no direct entry for the base method.
    if (record->declaration.isStatic || !record->declaration.parameters.empty() || DirectResultOf(*record) != result ||
        FakeVirtualMethod(target, method) != method)
        return DirectEntryCount;
    Lock lock(S().mutex);
    auto& methods = S().directMethods;
    // Places fill from the front and are not given back, so a free place shows that the method has
    // none yet. Asking again finds the same place. Once 64 methods are bound, a further one falls
    // out of the loop and its caller gets a null entry.
    for (size_t entry = 0; entry < DirectEntryCount; ++entry) {
        if (methods[entry] == nullptr)
            methods[entry] = method;
        if (methods[entry] == method)
            return entry;
    }
    return DirectEntryCount;
}
ScriptDirectEntry FakeDirectEntryWithoutResult(ScriptMethodPtr method, ScriptObjectPtr target)
{
    const size_t place = DirectPlaceOf(method, target, DirectResult::Nothing);
    return place < DirectEntryCount ? DirectCalls.nothing[place] : nullptr;
}
ScriptDirectBoolEntry FakeDirectEntryReturningBool(ScriptMethodPtr method, ScriptObjectPtr target)
{
    const size_t place = DirectPlaceOf(method, target, DirectResult::Bool);
    return place < DirectEntryCount ? DirectCalls.boolean[place] : nullptr;
}
ScriptDirectReferenceEntry FakeDirectEntryReturningReference(ScriptMethodPtr method, ScriptObjectPtr target)
{
    const size_t place = DirectPlaceOf(method, target, DirectResult::Reference);
    return place < DirectEntryCount ? DirectCalls.reference[place] : nullptr;
}
// Has no implementation: it counts the call as unsupported, reports no exception and returns null.
ScriptObjectPtr FakeInvokeElement(ScriptObjectPtr, void*, void*, ScriptObjectPtr* exception)
{
    Unsupported();
    if (exception != nullptr)
        *exception = nullptr;
    return nullptr;
}

// ================================================================ entries: objects, strings, arrays

ScriptObjectPtr FakeNewObject(ScriptDomainPtr, ScriptClassPtr klass)
{
    if (klass == nullptr)
        return nullptr;
    Lock lock(S().mutex);
    // Runs no constructor: the object comes back with its fields zeroed.
    return static_cast<ScriptObjectPtr>(S().Allocate(C(klass), InstanceSize(C(klass))));
}
ScriptClassPtr FakeObjectClass(ScriptObjectPtr object)
{
    return object != nullptr ? To<ScriptClassPtr>(ClassOfObject(object)) : nullptr;
}
// Invalid UTF-8 gives null and no partial string. The byte count decides the end, so zero bytes
// may lie inside. Decoding is done before the mutex is taken, as it touches no shared state.
ScriptStringPtr FakeNewStringLength(ScriptDomainPtr, const char* bytes, int32_t byteCount)
{
    if (bytes == nullptr || byteCount < 0)
        return nullptr;
    std::u16string units;
    if (!DecodeUtf8(reinterpret_cast<const unsigned char*>(bytes), static_cast<size_t>(byteCount), units))
        return nullptr;
    Lock lock(S().mutex);
    return S().MakeString(units);
}
// Ends at the first zero byte; an empty text gives a string object of length 0, not null.
ScriptStringPtr FakeNewString(const char* text)
{
    return text != nullptr ? FakeNewStringLength(nullptr, text, static_cast<int32_t>(std::strlen(text))) : nullptr;
}
// Reads up to the first zero unit and refuses text with an unpaired surrogate, which has no valid
// UTF-8 form.
ScriptStringPtr FakeNewStringUtf16(const char16_t* text)
{
    if (text == nullptr)
        return nullptr;
    const std::u16string units(text);
    if (HasLoneSurrogate(units))
        return nullptr;
    Lock lock(S().mutex);
    return S().MakeString(units);
}
// Reads the string through the same layout that Install hands to the engine. The stored length
// sets how much is encoded. OwnedCopy locks the mutex, so it is not taken here.
char* FakeStringToUtf8(ScriptStringPtr string)
{
    if (string == nullptr)
        return nullptr;
    const ScriptObjectLayout layout = ScriptFakeRuntime::Layout();
    const int32_t length = ScriptLayoutStringLength(layout, string);
    return OwnedCopy(EncodeUtf8(ScriptLayoutStringChars(layout, string), static_cast<size_t>(length)));
}
ScriptArrayPtr FakeNewArray(ScriptDomainPtr, ScriptClassPtr elementClass, uintptr_t length)
{
    if (elementClass == nullptr)
        return nullptr;
    // Held across both steps: the first may add an array class and the second adds the object.
    Lock lock(S().mutex);
    return S().MakeArray(S().ArrayClassOf(C(elementClass), 1), length);
}
ScriptArrayPtr FakeNewArrayWithLengths(ScriptDomainPtr, ScriptClassPtr arrayClass, uintptr_t* lengths, intptr_t*)
{
    if (arrayClass == nullptr || lengths == nullptr || C(arrayClass)->elementClass == nullptr)
        return nullptr;
    // Only the product is kept: lengths 2 and 3 make an array of 6 elements, and the separate
    // lengths cannot be read back. A zero length makes the array empty. Lower bounds are ignored.
    uintptr_t total = 1;
    for (uint32_t i = 0; i < C(arrayClass)->rank; ++i)
        total *= lengths[i];
    Lock lock(S().mutex);
    return S().MakeArray(C(arrayClass), total);
}
ScriptArrayPtr FakeNewArrayOfClass(ScriptDomainPtr, ScriptClassPtr arrayClass, uintptr_t length)
{
    // With a single length only rank 1 makes sense, so other ranks are refused along with classes
    // that are no arrays.
    if (arrayClass == nullptr || C(arrayClass)->elementClass == nullptr || C(arrayClass)->rank != 1)
        return nullptr;
    Lock lock(S().mutex);
    return S().MakeArray(C(arrayClass), length);
}
char* FakeArrayElementAddressChecked(ScriptArrayPtr array, int32_t elementSize, uintptr_t index)
{
    return ScriptLayoutArrayElement(ScriptFakeRuntime::Layout(), array, index, static_cast<uint32_t>(elementSize));
}
uintptr_t FakeArrayLength(ScriptArrayPtr array) { return ScriptLayoutArrayLength(ScriptFakeRuntime::Layout(), array); }
// A plain store of the reference. Nothing has to be told about it, because FakeCollect does no
// work here.
void FakeSetFieldRef(ScriptObjectPtr, void* fieldAddress, ScriptObjectPtr value)
{
    std::memcpy(fieldAddress, &value, sizeof(value));
}
void FakeSetArrayRef(ScriptArrayPtr, void* slotAddress, ScriptObjectPtr value)
{
    std::memcpy(slotAddress, &value, sizeof(value));
}
// The element size comes from the array's class, so the values must be packed at that size: four
// Int32 values are 16 bytes. The caller keeps index and count within the array.
void FakeCopyValuesToArray(ScriptArrayPtr array, uintptr_t index, const void* values, uint32_t count)
{
    const uint32_t elementSize = ClassOfObject(array)->elementClass->valueSize;
    std::memcpy(FakeArrayElementAddressChecked(array, static_cast<int32_t>(elementSize), index), values,
                size_t(count) * elementSize);
}
// Takes only memory that OwnedCopy made, since each block lowers the count of copies by one. Null
// is ignored and not counted.
void FakeFree(void* memory)
{
    if (memory == nullptr)
        return;
    std::free(memory);
    Lock lock(S().mutex);
    --S().outstandingCopies;
}

// ================================================================ entries: handles and attributes

// Handle values are slot indices from 1; slot 0 is never used, as in the runtime.
ScriptGCHandle FakeNewHandle(ScriptObjectPtr object, int32_t)
{
    if (object == nullptr)
        return InvalidScriptGCHandle;
    Lock lock(S().mutex);
    std::vector<void*>& handles = S().handles;
    // The first free slot is used again, so the value of a freed handle can later name another
    // object.
    for (size_t i = 1; i < handles.size(); ++i)
        if (handles[i] == nullptr) {
            handles[i] = object;
            return static_cast<ScriptGCHandle>(i);
        }
    // The constructor has already filled slot 0 with null, which makes the first handle 1.
    handles.push_back(object);
    return static_cast<ScriptGCHandle>(handles.size() - 1);
}
// Freed handles, slot 0 and values past the end all give null.
ScriptObjectPtr FakeHandleTarget(ScriptGCHandle handle)
{
    Lock lock(S().mutex);
    return handle < S().handles.size() ? static_cast<ScriptObjectPtr>(S().handles[handle]) : nullptr;
}
// Empties the slot and keeps the vector's size, so the other handles keep their meaning. The
// object itself stays in the object list.
void FakeFreeHandle(ScriptGCHandle handle)
{
    Lock lock(S().mutex);
    if (handle < S().handles.size())
        S().handles[handle] = nullptr;
}

// An attribute record is the member's address; the attribute map answers the classes.
ScriptAttributesPtr AttributesOf(const void* member)
{
    Lock lock(S().mutex);
    auto found = S().attributes.find(member);
    // A member without attributes gives null, so that callers can stop early.
    return found != S().attributes.end() && !found->second.empty()
               ? reinterpret_cast<ScriptAttributesPtr>(const_cast<void*>(member))
               : nullptr;
}
ScriptAttributesPtr FakeMethodAttributes(ScriptMethodPtr method) { return AttributesOf(method); }
ScriptAttributesPtr FakeClassAttributes(ScriptClassPtr klass) { return AttributesOf(klass); }
ScriptAttributesPtr FakeFieldAttributes(ScriptClassPtr, ScriptFieldPtr field) { return AttributesOf(field); }
// An attribute whose class derives from the one asked for counts as well.
int32_t FakeHasAttribute(ScriptAttributesPtr attributes, ScriptClassPtr attributeClass)
{
    if (attributes == nullptr || attributeClass == nullptr)
        return 0;
    Lock lock(S().mutex);
    auto found = S().attributes.find(attributes);
    if (found == S().attributes.end())
        return 0;
    for (FakeClass* klass : found->second)
        if (Derives(klass, C(attributeClass)))
            return 1;
    return 0;
}
// There is nothing to release, as the record is the address of the member itself.
void FakeFreeAttributes(ScriptAttributesPtr) {}

// ================================================================ entries: exceptions and native calls

ScriptExceptionPtr FakeExceptionFromName(ScriptImagePtr image, const char* nameSpace, const char* className,
                                         const char* message)
{
    if (image == nullptr || nameSpace == nullptr || className == nullptr)
        return nullptr;
    Lock lock(S().mutex);
    // Both steps need the mutex held. An unknown class name passes through MakeException as null.
    return S().MakeException(S().FindClass(From<FakeImage>(image), nameSpace, className),
                             message != nullptr ? message : "");
}
ScriptExceptionPtr FakeArgumentNullException(const char* parameterName)
{
    Lock lock(S().mutex);
    return S().MakeException(S().coreClasses["ArgumentNullException"],
                             std::string("Value cannot be null: ") + (parameterName != nullptr ? parameterName : ""));
}
// Replaces an exception already waiting, and null clears it. It is thrown when the surrounding
// FakeInvoke finishes its body.
void FakeSetPendingException(ScriptExceptionPtr exception)
{
    Lock lock(S().mutex);
    S().pending = exception;
}
// Takes the error out: a second call gives null until another signature fails to load.
ScriptLoadErrorPtr FakePendingLoadError()
{
    Lock lock(S().mutex);
    FakeLoadError* error = S().pendingLoadError;
    S().pendingLoadError = nullptr;
    return To<ScriptLoadErrorPtr>(error);
}
// Leaves the error record as it is, so it can be called again and gives a new exception object
// each time.
ScriptExceptionPtr FakeLoadErrorException(ScriptLoadErrorPtr error)
{
    if (error == nullptr)
        return nullptr;
    const FakeLoadError* record = From<FakeLoadError>(error);
    Lock lock(S().mutex);
    return S().MakeException(S().coreClasses["TypeLoadException"],
                             "Could not load the signature of " + record->className + ":" + record->methodName);
}
// A repeated name is stored again and replaces nothing; FindInternalCall returns the earliest.
void FakeRegisterInternalCall(const char* name, const void* function)
{
    Lock lock(S().mutex);
    S().internalCalls.push_back({name != nullptr ? name : "", function});
}
// The fake has no collector states to skip: a quick call is bound like any other.
void FakeRegisterQuickInternalCall(const char* name, const void* function) { FakeRegisterInternalCall(name, function); }

// ================================================================ entries: code addresses and walks

// The fake compiles nothing: no address lies in script code and no code has debug information.
const ScriptCodeInfo* FakeCodeInfo(ScriptDomainPtr, const void*) { return nullptr; }
ScriptSourceLocation* FakeSourceLocation(ScriptMethodPtr, uint32_t, ScriptDomainPtr) { return nullptr; }
void FakeFreeSourceLocation(ScriptSourceLocation*) {}

ScriptWalkPtr FakeBeginWalk(ScriptImagePtr, uint32_t, ScriptWalkBatch batch, void* userData)
{
    Lock lock(S().mutex);
    // The state owns the walk until FakeEndWalk. The caller gets the bare address.
    auto walk = std::make_unique<FakeWalk>();
    walk->batch = batch;
    walk->userData = userData;
    FakeWalk* raw = walk.get();
    S().walks.push_back(std::move(walk));
    return To<ScriptWalkPtr>(raw);
}
// Adds without the mutex, so one walk belongs to one thread at a time. Null objects are skipped.
void FakeWalkAddObject(ScriptObjectPtr object, ScriptWalkPtr walk)
{
    if (object != nullptr && walk != nullptr)
        From<FakeWalk>(walk)->objects.push_back(object);
}
// The fake knows no references between objects: the walk reports what was added.
void FakeRunWalk(ScriptWalkPtr walk)
{
    const FakeWalk* record = From<FakeWalk>(walk);
    // Hands over all objects in a single batch and makes no call for an empty walk. No lock is
    // held, so the batch function may call entries. The list is not cleared, so running the walk
    // again reports the same objects.
    if (record != nullptr && record->batch != nullptr && !record->objects.empty())
        record->batch(record->objects.data(), static_cast<uint32_t>(record->objects.size()), record->userData);
}
void FakeEndWalk(ScriptWalkPtr walk)
{
    Lock lock(S().mutex);
    auto& walks = S().walks;
    // Searches by address before freeing, so a handle that is not in the list changes nothing.
    walks.erase(std::remove_if(walks.begin(), walks.end(),
                               [&](const std::unique_ptr<FakeWalk>& item) { return To<ScriptWalkPtr>(item.get()) == walk; }),
                walks.end());
}

}  // namespace

// ================================================================ the runtime object

ScriptObjectLayout ScriptFakeRuntime::Layout()
{
    // These must match the places where Allocate, MakeString and MakeArray write. If one offset
    // changes in only one of them, readers of the layout find wrong data.
    ScriptObjectLayout layout;
    layout.objectHeaderSize = HeaderSize;
    layout.stringLengthOffset = StringLengthOffset;
    layout.stringCharsOffset = StringCharsOffset;
    layout.arrayLengthOffset = ArrayLengthOffset;
    layout.arrayDataOffset = ArrayDataOffset;
    layout.boxedValueOffset = BoxedValueOffset;
    layout.referenceElementSize = sizeof(void*);
    layout.wrapperNativePointerOffset = 0;
    // Word 0 is where Allocate stores the class pointer.
    layout.classWordOffset = 0;
    layout.classRecordClassOffset = ScriptObjectLayout::NoClassRecord;
    return layout;
}

ScriptFakeRuntime::ScriptFakeRuntime() : state(std::make_unique<State>())
{
    // Set first, because the entries find their state through this pointer.
    current = state.get();
    State& s = *state;
// Pairs each table slot with the Fake function of the same name. An entry added to the list
// without such a function does not compile.
#define SCRIPT_FAKE_FILL(name, result, parameters) \
    s.api.name = &Counted<ScriptRuntimeEntry::name, &Fake##name>::Call;
    SCRIPT_RUNTIME_ENTRIES(SCRIPT_FAKE_FILL)
#undef SCRIPT_FAKE_FILL

    s.attachedThreads.insert(std::this_thread::get_id());
    // Takes slot 0, so that handle 0 does not name an object.
    s.handles.push_back(nullptr);

    auto image = std::make_unique<FakeImage>();
    image->name = "mscorlib";
    image->assembly.image = image.get();
    s.coreImage = image.get();
    // The core image counts as loaded from the start and needs no data to be opened.
    s.loadedImages.push_back(image.get());
    s.images.push_back(std::move(image));

    // The core library: the root class, the primitives and the exception kinds.
    FakeClass* object = s.NewClass(s.coreImage, "System", "Object", nullptr, {}, 28);
    s.coreClasses["Object"] = object;
    ClassDeclaration valueDeclaration;
    valueDeclaration.isValueType = true;
    // An ordinary class with no value type mark, although its derived primitives have one.
    FakeClass* valueType = s.NewClass(s.coreImage, "System", "ValueType", object, {}, 18);
    s.coreClasses["ValueType"] = valueType;
    struct Primitive {
        const char* name;
        int32_t code;
        uint32_t size;
    };
    // Each row gives the name, the type code and the size in bytes as an inline value or array
    // element.
    constexpr Primitive primitives[] = {
        {"Void", 1, 0},    {"Boolean", 2, 1}, {"Char", 3, 2},   {"SByte", 4, 1},  {"Byte", 5, 1},
        {"Int16", 6, 2},   {"UInt16", 7, 2},  {"Int32", 8, 4},  {"UInt32", 9, 4}, {"Int64", 10, 8},
        {"UInt64", 11, 8}, {"Single", 12, 4}, {"Double", 13, 8}, {"IntPtr", 24, 8},
    };
    for (const Primitive& primitive : primitives) {
        FakeClass* klass = s.NewClass(s.coreImage, "System", primitive.name, valueType, valueDeclaration, primitive.code);
        // Set directly and not through the declaration, where the 0 of Void would mean not
        // declared and leave the default of 8.
        klass->valueSize = primitive.size;
        // A boxed primitive holds its value after the header, as the runtime's do.
        klass->instanceSize = HeaderSize + primitive.size;
        s.coreClasses[primitive.name] = klass;
    }
    s.coreClasses["String"] = s.NewClass(s.coreImage, "System", "String", object, {}, 14);
    s.coreClasses["Array"] = s.NewClass(s.coreImage, "System", "Array", object, {}, 18);
    s.coreClasses["RuntimeType"] = s.NewClass(s.coreImage, "System", "RuntimeType", object, {}, 18);
    // Room for the type handle that FakeTypeObject stores after the header.
    s.coreClasses["RuntimeType"]->instanceSize = HeaderSize + 8;
    FakeClass* exception = s.NewClass(s.coreImage, "System", "Exception", object, {}, 18);
    s.coreClasses["Exception"] = exception;
    // Built by hand at offset 24, which makes an Exception 32 bytes long. The exception classes
    // below hold 24 themselves and get the 32 through InstanceSize, so fields added to them later
    // start after the message.
    state->fields.push_back(std::make_unique<FakeField>());
    FakeField* message = state->fields.back().get();
    message->name = "_message";
    message->type = &s.coreClasses["String"]->type;
    message->flags = 1;
    message->offset = exception->instanceSize;
    message->declaring = exception;
    exception->fields.push_back(message);
    exception->instanceSize += 8;
    FakeClass* argument = s.NewClass(s.coreImage, "System", "ArgumentException", exception, {}, 18);
    s.coreClasses["ArgumentException"] = argument;
    s.coreClasses["ArgumentNullException"] = s.NewClass(s.coreImage, "System", "ArgumentNullException", argument, {}, 18);
    for (const char* name : {"IndexOutOfRangeException", "NullReferenceException", "InvalidOperationException",
                             "MemberAccessException", "TypeLoadException"})
        s.coreClasses[name] = s.NewClass(s.coreImage, "System", name, exception, {}, 18);
}

// The table is withdrawn while the state still exists, since its entries use it. The state and all
// its handles and objects go after this body.
ScriptFakeRuntime::~ScriptFakeRuntime()
{
    if (installed)
        UninstallScriptRuntimeApi();
    current = nullptr;
}

// Can be called through without Install; the reference lasts as long as the runtime object.
const ScriptRuntimeApi& ScriptFakeRuntime::Api() const { return state->api; }

// Remembers whether it worked, so that the destructor withdraws the table only if this object put
// it in place.
bool ScriptFakeRuntime::Install()
{
    installed = InstallScriptRuntimeApi(state->api, Layout());
    return installed;
}

ScriptImagePtr ScriptFakeRuntime::CoreImage() const { return To<ScriptImagePtr>(state->coreImage); }

// The image can take classes at once, but loading by name does not find it until
// FakeLoadAssemblyFromImage has loaded it.
ScriptImagePtr ScriptFakeRuntime::AddImage(const char* assemblyName)
{
    std::lock_guard<std::mutex> lock(state->mutex);
    auto image = std::make_unique<FakeImage>();
    image->name = assemblyName;
    image->assembly.image = image.get();
    FakeImage* raw = image.get();
    state->images.push_back(std::move(image));
    return To<ScriptImagePtr>(raw);
}

// If two entries have equal bytes, opening uses the one added first.
void ScriptFakeRuntime::AddImageData(ScriptImagePtr image, std::string bytes, int32_t openStatus, int32_t loadStatus)
{
    std::lock_guard<std::mutex> lock(state->mutex);
    state->imageData.push_back({From<FakeImage>(image), std::move(bytes), openStatus, loadStatus});
}

ScriptClassPtr ScriptFakeRuntime::AddClass(ScriptImagePtr image, const char* nameSpace, const char* name,
                                           ScriptClassPtr parent, const ClassDeclaration& declaration)
{
    std::lock_guard<std::mutex> lock(state->mutex);
    // Without a parent the base is Object, for value types too; one that should derive from
    // ValueType has to name it.
    FakeClass* base = parent != nullptr ? From<FakeClass>(parent) : state->coreClasses["Object"];
    const int32_t code = declaration.isValueType ? 17 : 18;
    return To<ScriptClassPtr>(state->NewClass(From<FakeImage>(image), nameSpace, name, base, declaration, code));
}

ScriptFieldPtr ScriptFakeRuntime::AddField(ScriptClassPtr klass, const char* name, ScriptTypePtr type, uint32_t flags)
{
    std::lock_guard<std::mutex> lock(state->mutex);
    FakeClass* owner = From<FakeClass>(klass);
    auto field = std::make_unique<FakeField>();
    field->name = name;
    field->type = From<FakeType>(type);
    field->flags = flags;
    field->declaring = owner;
    // Fields with this flag bit are recorded but take no room in the instance, so they may be
    // added at any time.
    if ((flags & 0x10) == 0) {
        // Offsets of derived fields are fixed when they are added: a base may not grow later.
        if (owner->hasDerivedFields) {
            ReportAt("The fake runtime refuses a field of a class whose derived classes have fields already",
                     ReportMode::Error);
            // The new record is dropped here and nothing has been registered, so the class is
            // unchanged.
            return nullptr;
        }
        // Starts where the class and its bases end now. In a class derived from Exception the
        // first field lands at 32.
        field->offset = InstanceSize(owner);
        const FakeClass* typeClass = field->type != nullptr ? field->type->klass : nullptr;
        const bool inlineValue = typeClass != nullptr && typeClass->declaration.isValueType && field->type->code == 17;
        // Slots are whole multiples of eight: an inline value of 12 bytes takes (12 + 7) / 8 * 8 =
        // 16, and an empty one still takes 8. Primitives have codes other than 17 and take a plain
        // slot of 8, which holds them.
        const uint32_t slot = inlineValue ? std::max<uint32_t>(8, (typeClass->valueSize + 7) / 8 * 8) : 8;
        owner->instanceSize = field->offset + slot;
        // If a base ends at 32 and a derived class puts a field there, a field added to the base
        // afterwards would get 32 as well. Marking all bases makes that later call fail.
        for (FakeClass* base = owner->parent; base != nullptr; base = base->parent)
            base->hasDerivedFields = true;
        // A value type without a declared size grows with its fields: two Single fields take a
        // slot each, which makes 16 bytes. A declared size is left alone.
        if (owner->declaration.isValueType && owner->declaration.valueSize == 0)
            owner->valueSize = owner->instanceSize - HeaderSize;
    }
    FakeField* raw = field.get();
    owner->fields.push_back(raw);
    state->fields.push_back(std::move(field));
    return To<ScriptFieldPtr>(raw);
}

// Places a field at a chosen offset inside the value, for types whose layout is prescribed.
// Overlaps are not checked, and the value size stays as declared, so the declaration should carry
// the full size.
ScriptFieldPtr ScriptFakeRuntime::AddFieldAt(ScriptClassPtr klass, const char* name, ScriptTypePtr type,
                                            uint32_t valueOffset)
{
    std::lock_guard<std::mutex> lock(state->mutex);
    FakeClass* owner = From<FakeClass>(klass);
    auto field = std::make_unique<FakeField>();
    field->name = name;
    field->type = From<FakeType>(type);
    field->flags = 6;
    field->declaring = owner;
    field->offset = HeaderSize + valueOffset;
    const FakeClass* typeClass = field->type != nullptr ? field->type->klass : nullptr;
    const uint32_t bytes = typeClass != nullptr && typeClass->declaration.isValueType ? typeClass->valueSize : 8;
    // The larger value wins, so fields may come in any order. An Int32 at value offset 4 lies at
    // 28 and needs the instance to reach 32.
    owner->instanceSize = std::max(InstanceSize(owner), field->offset + bytes);
    FakeField* raw = field.get();
    owner->fields.push_back(raw);
    state->fields.push_back(std::move(field));
    return To<ScriptFieldPtr>(raw);
}

ScriptMethodPtr ScriptFakeRuntime::AddMethod(ScriptClassPtr klass, const char* name, MethodDeclaration declaration)
{
    std::lock_guard<std::mutex> lock(state->mutex);
    auto method = std::make_unique<FakeMethod>();
    method->name = name;
    method->klass = From<FakeClass>(klass);
    method->declaration = std::move(declaration);
    // The signature handle leads back to its method through this pointer. The record is already in
    // its final place on the heap, so the address stays right after the move below.
    method->signature.method = method.get();
    FakeMethod* raw = method.get();
    raw->klass->methods.push_back(raw);
    state->methods.push_back(std::move(method));
    return To<ScriptMethodPtr>(raw);
}

// The member must be a handle from this runtime, since lookups compare the address. Several
// attributes on one member add up.
void ScriptFakeRuntime::AddAttribute(const void* member, ScriptClassPtr attributeClass)
{
    std::lock_guard<std::mutex> lock(state->mutex);
    state->attributes[member].push_back(From<FakeClass>(attributeClass));
}

// Lists the interface for this class; FakeIsSubclassOf finds it for derived classes by walking the
// parents.
void ScriptFakeRuntime::AddInterface(ScriptClassPtr klass, ScriptClassPtr interfaceClass)
{
    std::lock_guard<std::mutex> lock(state->mutex);
    state->interfaces[From<FakeClass>(klass)].push_back(From<FakeClass>(interfaceClass));
}

ScriptClassPtr ScriptFakeRuntime::CoreClass(const char* name) const
{
    std::lock_guard<std::mutex> lock(state->mutex);
    // Uses find because brackets would add an entry for an unknown name, which here gives null.
    auto found = state->coreClasses.find(name);
    return found != state->coreClasses.end() ? To<ScriptClassPtr>(found->second) : nullptr;
}

ScriptTypePtr ScriptFakeRuntime::TypeOf(ScriptClassPtr klass)
{
    return klass != nullptr ? To<ScriptTypePtr>(&From<FakeClass>(klass)->type) : nullptr;
}

// Does the work of the NewObject entry without being counted as a call. The class must not be
// null.
ScriptObjectPtr ScriptFakeRuntime::NewObject(ScriptClassPtr klass)
{
    std::lock_guard<std::mutex> lock(state->mutex);
    return static_cast<ScriptObjectPtr>(state->Allocate(From<FakeClass>(klass), InstanceSize(From<FakeClass>(klass))));
}

// Takes the units as they are, so it can make strings with lone surrogates or zero units that the
// creating entries would refuse or cut.
ScriptStringPtr ScriptFakeRuntime::NewString(const std::u16string& units)
{
    std::lock_guard<std::mutex> lock(state->mutex);
    return state->MakeString(units);
}

ScriptExceptionPtr ScriptFakeRuntime::NewException(const char* nameSpace, const char* className, const char* message)
{
    std::lock_guard<std::mutex> lock(state->mutex);
    // Searches the images in the order they were added, core image first, whether loaded or not.
    // The exception is returned and not set as pending.
    for (const std::unique_ptr<FakeImage>& image : state->images)
        if (FakeClass* klass = state->FindClass(image.get(), nameSpace, className))
            return state->MakeException(klass, message != nullptr ? message : "");
    return nullptr;
}

std::string ScriptFakeRuntime::ExceptionMessage(ScriptObjectPtr exception) const
{
    if (exception == nullptr)
        return "";
    FakeField* field = state->FieldInHierarchy(ClassOfObject(exception), "_message");
    if (field == nullptr)
        return "";
    // The word in the field is the string reference that MakeException stored; it is null in an
    // exception object made without a message.
    ScriptStringPtr text = static_cast<ScriptStringPtr>(static_cast<ScriptObjectPtr>(FieldWord(exception, To<ScriptFieldPtr>(field))));
    if (text == nullptr)
        return "";
    const ScriptObjectLayout layout = Layout();
    return EncodeUtf8(ScriptLayoutStringChars(layout, text), static_cast<size_t>(ScriptLayoutStringLength(layout, text)));
}

std::string ScriptFakeRuntime::ClassNameOf(ScriptObjectPtr object) const
{
    return object != nullptr ? ClassOfObject(object)->name : "";
}

// Copies a pointer-sized word whatever the type of the field, so the object must have that many
// bytes from the offset on. For a smaller value the word also holds the bytes next to it.
void* ScriptFakeRuntime::FieldWord(ScriptObjectPtr object, ScriptFieldPtr field) const
{
    void* word = nullptr;
    std::memcpy(&word, reinterpret_cast<const char*>(object) + From<FakeField>(field)->offset, sizeof(word));
    return word;
}

void ScriptFakeRuntime::SetRootDomainFails(bool fails)
{
    std::lock_guard<std::mutex> lock(state->mutex);
    state->rootDomainFails = fails;
}

// Changes the thread set without going through the attach entry, so neither the counts nor the log
// show it.
void ScriptFakeRuntime::SetCallingThreadAttached(bool attached)
{
    std::lock_guard<std::mutex> lock(state->mutex);
    if (attached)
        state->attachedThreads.insert(std::this_thread::get_id());
    else
        state->attachedThreads.erase(std::this_thread::get_id());
}

// Leaves the exception in place, so a surrounding FakeInvoke still throws it.
ScriptExceptionPtr ScriptFakeRuntime::PendingException() const
{
    std::lock_guard<std::mutex> lock(state->mutex);
    return state->pending;
}

// Reads and clears under one lock, so the exception is handed out once.
ScriptExceptionPtr ScriptFakeRuntime::TakePendingException()
{
    std::lock_guard<std::mutex> lock(state->mutex);
    ScriptExceptionPtr pending = state->pending;
    state->pending = nullptr;
    return pending;
}

uint32_t ScriptFakeRuntime::Calls(ScriptRuntimeEntry entry) const
{
    std::lock_guard<std::mutex> lock(state->mutex);
    return state->counts[static_cast<uint32_t>(entry)];
}

// Equals the sum of all counts, as Tally adds to both.
uint32_t ScriptFakeRuntime::TotalCalls() const
{
    std::lock_guard<std::mutex> lock(state->mutex);
    return static_cast<uint32_t>(state->log.size());
}

// Returns a copy, which stays unchanged while further calls are logged.
std::vector<ScriptRuntimeEntry> ScriptFakeRuntime::CallLog() const
{
    std::lock_guard<std::mutex> lock(state->mutex);
    return state->log;
}

// The number of objects so far, to be passed to DropObjectsMadeSince later.
size_t ScriptFakeRuntime::ObjectMark() const
{
    std::lock_guard<std::mutex> lock(state->mutex);
    return state->objects.size();
}

void ScriptFakeRuntime::DropObjectsMadeSince(size_t mark)
{
    std::lock_guard<std::mutex> lock(state->mutex);
    std::vector<std::unique_ptr<uint64_t[]>>& objects = state->objects;
    // Only objects named directly by a handle are kept. The message string of a held exception,
    // for instance, is freed unless it has a handle too. The null entries from free slots match no
    // object.
    const std::set<const void*> held(state->handles.begin(), state->handles.end());
    size_t kept = std::min(mark, objects.size());
    // Moves the survivors down and keeps their order. With five objects, a mark of 2 and a handle
    // on index 3, that object moves to place 2 and three remain. Objects before the mark are not
    // examined. If nothing has been dropped yet, the move is onto itself, which a unique_ptr
    // survives.
    for (size_t index = kept; index < objects.size(); ++index) {
        if (held.count(objects[index].get()) != 0)
            objects[kept++] = std::move(objects[index]);
    }
    objects.resize(kept);
}

// Leaves outstandingCopies alone: buffers still held will be freed later, and a count reset to
// zero would then go negative.
void ScriptFakeRuntime::ClearCalls()
{
    std::lock_guard<std::mutex> lock(state->mutex);
    state->counts.fill(0);
    state->log.clear();
    state->unattachedCalls = 0;
    state->unsupportedCalls = 0;
}

// Calls made by threads that were not attached while a root domain existed, since the start or the
// last ClearCalls.
uint32_t ScriptFakeRuntime::UnattachedCalls() const
{
    std::lock_guard<std::mutex> lock(state->mutex);
    return state->unattachedCalls;
}

uint32_t ScriptFakeRuntime::UnsupportedCalls() const
{
    std::lock_guard<std::mutex> lock(state->mutex);
    return state->unsupportedCalls;
}

int32_t ScriptFakeRuntime::OutstandingCopies() const
{
    std::lock_guard<std::mutex> lock(state->mutex);
    return state->outstandingCopies;
}

// Returns a reference and takes no lock, so it must not be read while calls are being registered,
// which can move the elements.
const std::vector<ScriptFakeRuntime::InternalCall>& ScriptFakeRuntime::InternalCalls() const
{
    return state->internalCalls;
}

// Compares the full registered name and returns the first match, or null when there is none.
const void* ScriptFakeRuntime::FindInternalCall(const char* name) const
{
    std::lock_guard<std::mutex> lock(state->mutex);
    for (const InternalCall& call : state->internalCalls)
        if (call.name == name)
            return call.function;
    return nullptr;
}

// Holds the options of the latest parse call, ending with an empty string if that is what stopped
// it.
std::vector<std::string> ScriptFakeRuntime::ParsedOptions() const
{
    std::lock_guard<std::mutex> lock(state->mutex);
    return state->options;
}
std::string ScriptFakeRuntime::AssemblyFolder() const
{
    std::lock_guard<std::mutex> lock(state->mutex);
    return state->assemblyFolder;
}
std::string ScriptFakeRuntime::ConfigurationFolder() const
{
    std::lock_guard<std::mutex> lock(state->mutex);
    return state->configurationFolder;
}
std::string ScriptFakeRuntime::AssemblySearchPath() const
{
    std::lock_guard<std::mutex> lock(state->mutex);
    return state->searchPath;
}
// Null until the entry has set a hook, as with the mapper and the load hook below.
ScriptPathCheckHook ScriptFakeRuntime::PathCheckHook() const
{
    std::lock_guard<std::mutex> lock(state->mutex);
    return state->pathCheck;
}
ScriptLibraryNameMapper ScriptFakeRuntime::LibraryNameMapper() const
{
    std::lock_guard<std::mutex> lock(state->mutex);
    return state->nameMapper;
}
ScriptLibraryLoadHook ScriptFakeRuntime::LibraryLoadHook() const
{
    std::lock_guard<std::mutex> lock(state->mutex);
    return state->loadHook;
}
void* ScriptFakeRuntime::SettingsRecord() const
{
    std::lock_guard<std::mutex> lock(state->mutex);
    return state->settings;
}
// In load order, starting with mscorlib, which the constructor loads.
std::vector<std::string> ScriptFakeRuntime::LoadedAssemblyNames() const
{
    std::lock_guard<std::mutex> lock(state->mutex);
    std::vector<std::string> names;
    for (const FakeImage* image : state->loadedImages)
        names.push_back(image->name);
    return names;
}
