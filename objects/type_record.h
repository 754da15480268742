#pragma once
// TypeRecord: the static description of one class, and ClassDescriptor, the image of it that
// RegisterNativeClass (objects/native_class_registration.h) builds and hands to
// TypeRegistry::RegisterClass.
//
// One TypeRecord exists per class, as a static of the class (`NamedObject::typeRecord`).
// Registration copies the descriptor's image into it; TypeRegistry::Finalise then gives it
// its class index and descendant count. Records are never freed (placeholders excepted,
// which the registry owns).

#include <cstdint>

#include "core/memory/memory_label.h"
#include "objects/create_mode.h"

class NativeObject;

// A class factory: new object of the class under the label, or null (abstract classes).
using ObjectFactory = NativeObject* (*)(MemoryLabel label, CreateMode mode);
// Initialise, PostInitialise and Cleanup callbacks of a class.
using ClassCallback = void (*)();

// Class index of a record before TypeRegistry::Finalise, or of one left unnumbered.
constexpr int32_t UnsetClassIndex = INT32_MIN;  // 0x80000000

struct TypeRecord {
    const TypeRecord* base = nullptr;  // null for a root
    ObjectFactory factory = nullptr;   // ReturnZero for abstract classes; null for NativeObject and non-object types
    const char* name = nullptr;        // static text
    const char* classNamespace = nullptr;  // "" for most classes, never null once registered
    int32_t persistentId = 0;
    int32_t size = 0;  // bytes; 0 for non-object types, -1 for placeholders
    int32_t classIndex = UnsetClassIndex;
    int32_t descendantCount = 0;  // the class and everything derived from it; 0 until numbered
    uint8_t isAbstract = 0;
    uint8_t classFlag2 = 0;
    uint8_t classFlag3 = 0;
    uint8_t isExcluded = 0;  // kept in the id map only: no class index, not found by name

    // Whether TypeRegistry::Finalise numbered the class (its index fits the object word).
    bool HasClassIndex() const { return classIndex >= 0; }
};

// Flag bits of a ClassDescriptor.
constexpr uint32_t ClassFlagAbstract = 1u;
constexpr uint32_t ClassFlagFlag2 = 256u;  // sets classFlag2

struct ClassDescriptor {
    // The record image.
    const TypeRecord* base = nullptr;
    ObjectFactory factory = nullptr;
    const char* name = nullptr;
    const char* classNamespace = "";
    int32_t persistentId = 0;
    int32_t size = 0;
    uint32_t flags = 0;  // ClassFlagAbstract, ClassFlagFlag2
    uint8_t isExcluded = 0;
    // The class's static record, which receives the image.
    TypeRecord* record = nullptr;
    ClassCallback initialise = nullptr;
    ClassCallback postInitialise = nullptr;
    ClassCallback cleanup = nullptr;
};

// The shared factory of abstract classes: always null.
NativeObject* ReturnZero(MemoryLabel label, CreateMode mode);
