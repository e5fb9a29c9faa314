#pragma once
// How a test judges a text that names a folder in a place of fixed size (a log row, a message box):
// the words around it whole, the folder whole, or (a long one) "..." and its end.
#include <string>

// Whether text is `before`, the folder, then `after`.
inline bool NamesFolder(const std::string& text, const std::string& before, const std::string& folder,
                        const std::string& after)
{
    if (text.size() < before.size() + after.size() || text.rfind(before, 0) != 0 ||
        text.compare(text.size() - after.size(), after.size(), after) != 0)
        return false;
    const std::string named = text.substr(before.size(), text.size() - before.size() - after.size());
    if (named == folder) return true;
    const std::string end = named.rfind("...", 0) == 0 ? named.substr(3) : std::string();
    return end.size() >= 8 && end.size() < folder.size() && folder.compare(folder.size() - end.size(), end.size(), end) == 0;
}
