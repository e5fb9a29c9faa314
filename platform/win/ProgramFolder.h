#pragma once
#include <string>

namespace plat {

// The program folder: where Config/, Data/, the sound file and the templates live. It is the folder of
// the executable, unless the environment variable ORVANTIS_HOME names another one (tests, read-only
// installs). Returned without a trailing slash.
std::string ProgramFolder();

// Overrides the program folder for this process (tests); an empty text returns to the default.
void SetProgramFolder(const std::string& folder);

// "<program folder>/<relative>".
std::string ProgramPath(const std::string& relative);

// Creates a folder and its parents; true when it exists afterwards.
bool MakeDirs(const std::string& folder);

}  // namespace plat
