#pragma once
// The registered object classes of the file library. RegisterFileClasses runs during class
// registration, after the core classes (NamedObject is the archive asset's base) and before
// TypeRegistry::Finalise.

void RegisterFileClasses();
