#pragma once
// The edition across a language switch. Each language has its own installed
// package, and the package decides the edition the program comes up as: a
// switch to a language whose package is of another edition would silently
// bring that edition at the next start. So the switch keeps the running
// edition, installing its package for the new language from the packages the
// program ships (as "Check for updates" would); where none is there, the
// operator is told what the next start brings.
#include <string>

class IDatamodel;

// Called once the new language is current (the device record names it).
// True when the next start brings the running edition again (or nothing is
// running to keep). False with `line` set to the status line that says what
// the next start brings instead.
bool KeepEditionForLanguage(IDatamodel* model, std::string* line);
