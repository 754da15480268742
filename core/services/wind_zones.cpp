/*
 * Splices wind zone records into and out of one circular list by rewriting neighbour pointers.
 * Nothing is allocated, and the sentinel spares both link functions an empty-list case.
 */
#include "core/services/wind_zones.h"

void WindZoneRecord::Link()
{
    Unlink();
    WindZoneRecord& sentinel = WindZoneList::Get();
    previous = sentinel.previous;
    next = &sentinel;
    sentinel.previous->next = this;
    sentinel.previous = this;
}

void WindZoneRecord::LinkAtFront()
{
    Unlink();
    WindZoneRecord& sentinel = WindZoneList::Get();
    previous = &sentinel;
    next = sentinel.next;
    sentinel.next->previous = this;
    sentinel.next = this;
}

void WindZoneRecord::Unlink()
{
    previous->next = next;
    next->previous = previous;
    // Linking the record to itself makes IsLinked false and a second Unlink harmless, which Link,
    // LinkAtFront and the destructor rely on.
    next = previous = this;
}

WindZoneRecord& WindZoneList::Get()
{
    static WindZoneRecord sentinel;
    return sentinel;
}

uint32_t WindZoneList::Count()
{
    const WindZoneRecord& sentinel = Get();
    uint32_t count = 0;
    for (const WindZoneRecord* zone = sentinel.next; zone != &sentinel; zone = zone->next)
        ++count;
    return count;
}

void WindZoneList::Destroy()
{
    WindZoneRecord& sentinel = Get();
    while (sentinel.next != &sentinel)
        sentinel.next->Unlink();
}
