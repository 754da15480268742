#pragma once
// ScriptRecordLayout: a value record that native calls read or write in place, through a pointer
// to a struct of the core script assembly. The engine's side is fixed when it is compiled
// (sizeof, offsetof); the script's side is what the runtime laid out. The two are compared each
// time the core assembly loads (a class cache build callback) and, when a call comes before
// any load was seen, on that call; a call that takes the record asks RaiseUnlessSound before it
// reads a byte. A struct that is missing, is no value type, or differs in size or in a field's
// offset is reported once per load, naming the record and the first difference, and every call
// that takes it raises the engine exception instead of reading or writing the wrong bytes.
//
// Records are static objects of the binding files; Enrol adds one to the list the class cache
// callbacks walk (the bindings' registration calls it, before the assembly loads). Main thread,
// the script runtime's.

#include <cstdint>
#include <span>

struct ScriptRecordField {
    const char* name;
    uint32_t offset;  // from the start of the value
};

class ScriptRecordLayout {
public:
    constexpr ScriptRecordLayout(const char* nameSpace, const char* className, uint32_t size,
                                 std::span<const ScriptRecordField> fields)
        : nameSpace(nameSpace), className(className), size(size), fields(fields)
    {
    }
    ScriptRecordLayout(const ScriptRecordLayout&) = delete;
    ScriptRecordLayout& operator=(const ScriptRecordLayout&) = delete;

    // Compares now with the core assembly's struct; false after one error report.
    bool Check();
    // Raises unless the comparison since the last load (made now when none was) passed.
    void RaiseUnlessSound();
    // Forgets the comparison: the next load or call makes it again.
    void Drop() { checked = sound = false; }
    // Into the list the class cache build and drop callbacks walk; a record enrolled already
    // stays once. Forgets the comparison: a registration starts a runtime not compared yet.
    void Enrol();

    const char* ClassName() const { return className; }

private:
    const char* nameSpace;
    const char* className;
    uint32_t size;
    std::span<const ScriptRecordField> fields;
    bool checked = false;
    bool sound = false;
    bool enrolled = false;
};
