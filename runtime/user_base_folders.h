#pragma once
// The per-user base folders of this shell, after the XDG base directory rules: a variable
// counts only when it holds an absolute path, else the folder under $HOME; empty when neither
// is usable. The preference store keeps its file in the configuration folder; the per-user
// folders of the project live under both.

#include "core/containers/core_string.h"

// $XDG_DATA_HOME, else $HOME/.local/share.
CoreString UserDataHome();
// $XDG_CONFIG_HOME, else $HOME/.config.
CoreString UserConfigHome();
