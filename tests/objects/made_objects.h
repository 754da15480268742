#pragma once
// The named objects a test makes, destroyed newest first when the test ends, so that an object
// goes before the assets it was made to use.

#include <vector>

#include "objects/native_object.h"

class MadeObjects {
public:
    template <class T>
    T* Make(const char* name)
    {
        auto* object = static_cast<T*>(ProduceObject(&T::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        object->SetName(name);
        objects.push_back(object);
        return object;
    }

    void DestroyAll()
    {
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
            NativeObject::Destroy(*it);
        objects.clear();
    }

private:
    std::vector<NativeObject*> objects;
};
