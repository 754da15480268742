#pragma once
// The owners of the service slot records (the `*_slots.h` records) and the order in which they
// were installed.
//
// Each record has one owner, the library that fills it, with one Install and one Uninstall,
// described once by a SlotRecordOwner. The Install announces itself (RecordSlotInstall) and
// then fills the record; the Uninstall empties it and withdraws (RecordSlotUninstall). The
// engine's shut-down ends with UninstallSlotRecords, which runs every Uninstall still standing
// in reverse order of install: no record outlives the run that filled it, and a second start-up
// in the same process installs again.
//
// A library also declares the owners it brings when the shell installs it (DeclareSlotOwner),
// before their Installs run later in start-up. ListEmptyExpectedSlots names, for every declared
// or installed owner, each slot of its record that it fills and that is empty now, so that a
// forgotten Install shows at the end of start-up instead of as a feature that silently does
// nothing. The player reports that list (ReportEmptyExpectedSlots); tests ask for it.
//
// A second owner of a record already owned is refused with a report naming both libraries.
//
// Main thread, during start-up and shut-down; fixed storage, no allocation, no locks.

#include <cstdint>

#include "core/text/string_utilities.h"

class EmptySlotList;

struct SlotRecordOwner {
    const char* record = nullptr;   // the record's type name, "RuntimeServiceSlots"
    const char* library = nullptr;  // the library that fills it, "graphics"
    // Empties every slot the owner fills; calls RecordSlotUninstall.
    void (*Uninstall)() = nullptr;
    // Checks each slot the owner fills (EmptySlotList::Expect).
    void (*FindEmpty)(EmptySlotList& list) = nullptr;
};

// Collects the owner's slots that are empty, one line each: "Record.Slot (library)".
class EmptySlotList {
public:
    EmptySlotList(const SlotRecordOwner& owner, CoreStringVector& out) : owner(owner), out(out) {}

    // A slot of the owner's record (any pointer): noted when it is empty.
    template <class Slot>
    void Expect(Slot slot, const char* name)
    {
        if (slot == nullptr)
            Add(name);
    }

private:
    void Add(const char* name);

    const SlotRecordOwner& owner;
    CoreStringVector& out;
};

// The most owners the registry holds; one more is a programmer mistake (asserted).
inline constexpr uint32_t MaxSlotRecordOwners = 64;

// Notes that the library will install the owner during start-up; once per owner.
void DeclareSlotOwner(const SlotRecordOwner& owner);
// Called by an Install before it fills its record. False, with a report naming both libraries,
// when another owner already holds the record: the Install then fills nothing. An owner that
// is installed already keeps its place in the order.
bool RecordSlotInstall(const SlotRecordOwner& owner);
// Called by an Uninstall; nothing for an owner that is not installed.
void RecordSlotUninstall(const SlotRecordOwner& owner);
bool IsSlotRecordInstalled(const SlotRecordOwner& owner);

// Every installed owner's Uninstall, the last installed first; then the declarations are
// forgotten. The engine's shut-down calls it last.
void UninstallSlotRecords();

// The declared and installed owners' empty slots, one line each ("RuntimeServiceSlots.
// HasGraphicsDevice (graphics)"), owners in order of declaration or install.
CoreStringVector ListEmptyExpectedSlots();
// Reports each line of ListEmptyExpectedSlots as a warning; answers their number.
uint32_t ReportEmptyExpectedSlots();
