#pragma once
#include <string>

namespace plat {

// The program folder: where Config/, Data/, the sound file and the templates live. It is the folder of
// the executable, unless the environment variable ORVANTIS_HOME names another one (tests, read-only
// installs). Returned without a trailing slash.
std::string ProgramFolder();

// The folder of the running executable as the kernel names it (links resolved); empty when unknown.
std::string ExecutableFolder();

// Why a library of the program's own (a module or a reader library beside the executable) may not be
// loaded from `path`, empty when it may: it must be a regular file (links resolved) owned by the user
// or root and writable by no one else (a group write is taken only for the user's own group).
std::string ModuleFileProblem(const std::string& path);

// Overrides the program folder for this process (tests); an empty text returns to the default.
void SetProgramFolder(const std::string& folder);

// "<program folder>/<relative>". Paths are the file system's bytes and are never converted.
std::string ProgramPath(const std::string& relative);

// Why the program folder cannot be used, empty when it can: its name must be valid UTF-8, the
// encoding in which the window system, file dialogs and messages speak of it.
std::string ProgramFolderProblem();

// Where the program folder cannot be written, and why, as "<path>: <the system's reason>"; empty when
// it can. The program writes its data folder (Data/data, made here with MakePrivateDirs when missing)
// and Config/ (the date range, the settings); each is tried with a file made there without a name
// (OpenUnnamedFile, platform/win/WholeFile.h), so that a read-only file system or a folder refused to
// this user is found whoever runs the program (permissions do not bind the superuser, a read-only mount
// does), and a start killed meanwhile leaves nothing.
std::string ProgramFolderUnwritable();

// A path as text for a message: bytes that are not UTF-8 are shown as \xNN.
std::string PrintablePath(const std::string& path);

// Creates a folder and its parents; true when it exists afterwards.
bool MakeDirs(const std::string& folder);

// Like MakeDirs, for folders that hold the operator's data: the folders it creates are 0700
// (existing ones are left as they are). On failure errno tells why.
bool MakePrivateDirs(const std::string& folder);

}  // namespace plat
