#include "modules/web/web_request_headers.h"

#include <algorithm>

void WebRequestHeaders::Set(const CoreString& name, const CoreString& value)
{
    if (CoreString* found = map.Find(name)) {
        *found = value;
        return;
    }
    map.Insert(name, value);
}

const CoreString* WebRequestHeaders::Find(const CoreString& name) const
{
    const Map::Storage& entries = map.Entries();
    const auto found = std::lower_bound(entries.begin(), entries.end(), name,
                                        [](const Map::Entry& entry, const CoreString& wanted) {
                                            return entry.first < wanted;
                                        });
    return found != entries.end() && found->first == name ? &found->second : nullptr;
}
