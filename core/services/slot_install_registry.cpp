#include "core/services/slot_install_registry.h"

#include <cassert>
#include <cstring>

#include "core/log/report.h"

namespace {

// Owners are told apart by their descriptor's address; each lives for the whole process.
struct OwnerList {
    const SlotRecordOwner* owners[MaxSlotRecordOwners] = {};
    uint32_t count = 0;

    int32_t IndexOf(const SlotRecordOwner& owner) const
    {
        for (uint32_t index = 0; index < count; ++index)
            if (owners[index] == &owner)
                return int32_t(index);
        return -1;
    }

    const SlotRecordOwner* OwnerOfRecord(const char* record) const
    {
        for (uint32_t index = 0; index < count; ++index)
            if (std::strcmp(owners[index]->record, record) == 0)
                return owners[index];
        return nullptr;
    }

    void Add(const SlotRecordOwner& owner)
    {
        assert(count < MaxSlotRecordOwners && "more slot record owners than the registry holds");
        if (count < MaxSlotRecordOwners)
            owners[count++] = &owner;
    }

    void Remove(uint32_t index)
    {
        for (uint32_t next = index + 1; next < count; ++next)
            owners[next - 1] = owners[next];
        --count;
    }
};

// Every owner known, in order of first declaration or install; and the installed ones, in
// order of install.
OwnerList known;
OwnerList installed;

// A second owner of a record already known: one report naming both.
bool RefusesSecondOwner(const SlotRecordOwner& owner)
{
    const SlotRecordOwner* holder = known.OwnerOfRecord(owner.record);
    if (holder == nullptr || holder == &owner)
        return false;
    CoreString message = "The slot record ";
    message += owner.record;
    message += " is owned by the ";
    message += holder->library;
    message += " library; the ";
    message += owner.library;
    message += " library may not fill it";
    ReportAt(message.c_str(), ReportMode::Error | ReportMode::NoStackTrace);
    return true;
}

}  // namespace

void EmptySlotList::Add(const char* name)
{
    CoreString line = owner.record;
    line += '.';
    line += name;
    line += " (";
    line += owner.library;
    line += ')';
    out.push_back(std::move(line));
}

void DeclareSlotOwner(const SlotRecordOwner& owner)
{
    if (known.IndexOf(owner) >= 0 || RefusesSecondOwner(owner))
        return;
    known.Add(owner);
}

bool RecordSlotInstall(const SlotRecordOwner& owner)
{
    if (RefusesSecondOwner(owner))
        return false;
    if (known.IndexOf(owner) < 0)
        known.Add(owner);
    if (installed.IndexOf(owner) < 0)
        installed.Add(owner);
    return true;
}

void RecordSlotUninstall(const SlotRecordOwner& owner)
{
    const int32_t index = installed.IndexOf(owner);
    if (index >= 0)
        installed.Remove(uint32_t(index));
}

bool IsSlotRecordInstalled(const SlotRecordOwner& owner)
{
    return installed.IndexOf(owner) >= 0;
}

void UninstallSlotRecords()
{
    // Taken off the list before its Uninstall runs, which may uninstall others of its library.
    while (installed.count > 0) {
        const SlotRecordOwner* owner = installed.owners[installed.count - 1];
        --installed.count;
        if (owner->Uninstall != nullptr)
            owner->Uninstall();
    }
    known.count = 0;
}

CoreStringVector ListEmptyExpectedSlots()
{
    CoreStringVector lines;
    for (uint32_t index = 0; index < known.count; ++index) {
        const SlotRecordOwner& owner = *known.owners[index];
        if (owner.FindEmpty == nullptr)
            continue;
        EmptySlotList list(owner, lines);
        owner.FindEmpty(list);
    }
    return lines;
}

uint32_t ReportEmptyExpectedSlots()
{
    const CoreStringVector lines = ListEmptyExpectedSlots();
    for (const CoreString& line : lines) {
        const CoreString message = "Service slot left empty at start-up: " + line;
        ReportAt(message.c_str(), ReportMode::Warning | ReportMode::NoStackTrace);
    }
    return uint32_t(lines.size());
}
