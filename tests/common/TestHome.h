#pragma once
// The program folder of a test: the build's language files and alarm sound, copied from the build's
// program folder (ORV_BIN_DIR) and nothing else of it. Whatever else lies there (Config/timeConfig.ini,
// Config/Platform.ini, Data/) belongs to whoever runs the program from the build, and no test reads or
// writes it.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/TempDir.h"

namespace testhome {

inline const char* const kLanguageFiles[] = {"English.ini", "Chinese.ini", "Big5_Chinese.ini"};
inline const char kAlarmSound[] = "10219.wav";

// Copies the language files into folder/Config and the alarm sound into folder (each replaced when
// present); bin is the build's program folder.
inline void Fill(const std::string& folder, const std::string& bin = std::getenv("ORV_BIN_DIR"))
{
    namespace fs = std::filesystem;
    const auto replace = fs::copy_options::overwrite_existing;
    fs::create_directories(fs::path(folder) / "Config");
    for (const char* file : kLanguageFiles)
        fs::copy_file(fs::path(bin) / "Config" / file, fs::path(folder) / "Config" / file, replace);
    fs::copy_file(fs::path(bin) / kAlarmSound, fs::path(folder) / kAlarmSound, replace);
}

// A process-wide folder of the language files for tests that only read texts; made on first use.
inline const std::string& LanguageFolder()
{
    static TempDir folder;
    static const bool filled = (Fill(folder.Path()), true);
    (void)filled;
    return folder.Path();
}

}  // namespace testhome
