#pragma once
// PermissionPrompt: the component of the hidden prompt entity that UserPermissions creates
// while a permission request is open. It shows nothing itself; the immediate-mode GUI that
// dispatches to it passes the user's answer to OnUserAnswer, which alone ends the request.
// It has no serialized fields and no script binding.

#include <cstdint>

#include "objects/component.h"

class PermissionPrompt : public Component {
public:
    // Not stored in any file; the class exists for the prompt entity alone.
    static constexpr int32_t PersistentId = 364;
    static inline TypeRecord typeRecord{};
    static constexpr const char* ClassName = "PermissionPrompt";

    // The class with its clean-up callback (UserPermissions::Shutdown).
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    PermissionPrompt(MemoryLabel label, CreateMode mode) : Component(label, mode) {}

    // The bits the prompt asks for (the open request's).
    uint32_t RequestedMask() const;
    // The GUI's input handling only: the user granted (true) or refused (false) the request.
    void OnUserAnswer(bool granted);
};
