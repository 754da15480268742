#pragma once
// TextModuleInterface: the text module's object in the engine's text-module slot, through which
// the object teardown and the immediate-mode GUI reach the text module. Its operations come
// with the text generators; until then the slot says only whether the module runs.

class TextModuleInterface {
public:
    virtual ~TextModuleInterface() = default;
};
