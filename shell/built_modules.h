#pragma once
// The modules built into the program. Each module registers through one function, its static
// initialiser, which registers its classes and its callbacks on the module callback lists;
// RegisterBuiltModules puts each of them in its place of the module static initialisers, which
// run them in the places' fixed order at the first start-up step that asks for them.
//
// The list is named by code, never assembled by static objects: a static library leaves out
// the object files nothing refers to, so a module that registered itself from a static object
// would vanish from a program that names none of its functions.

#include <span>

// Fills the place of every built module. Call it before the engine's start-up, once per
// process (filling a place again with the same function changes nothing).
void RegisterBuiltModules();

// The command-line options that the built modules read (each module reads its own when it
// initialises), so that a program that refuses options nobody reads knows them.
std::span<const char* const> BuiltModuleOptions();
