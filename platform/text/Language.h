#pragma once
// Language texts: every user-visible text is read by key and section from the chosen language file
// in Config/ (UTF-8) and handed out in the ANSI code page. The file is parsed once when chosen;
// after SetLanguage the object is only read, from any thread.
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/win/IniFile.h"
#include "platform/win/Singleton.h"

// Holder of an INI file's path (at most 199 bytes).
class CIniFile {
public:
    virtual ~CIniFile() = default;
    bool SetPath(const std::string& path);  // false (and no file) when the path does not fit
    const char* GetFileName() const { return m_pszFileName; }

    const char* m_pszFileName = nullptr;
    char m_szPath[200] = {};
};

// Coded language types; −1 asks for the automatic choice.
enum LanguageType {
    LANGUAGE_AUTO = -1,
    LANGUAGE_ENGLISH = 0,
    LANGUAGE_CHINESE = 1,
    LANGUAGE_BIG5 = 2,
    LANGUAGE_RUSSIAN = 3,
    LANGUAGE_ITALIAN = 4,
    LANGUAGE_FRENCH = 5,
    LANGUAGE_POLISH = 6,
};

// What the automatic choice looks at: Windows-style language identifiers and the ANSI code page.
struct LocaleInfo {
    int systemLanguage = 1033;  // e.g. 2052 Chinese (PRC), 1036 French
    int ansiCodePage = 1252;
    int userLanguage = 1033;
};

class CLanguage : public TSingleton<CLanguage> {
public:
    virtual ~CLanguage() = default;

    void SetLanguage(int languageType);
    // Reads one text into out (at least 200 bytes) and returns out. A missing key gives "".
    // Before SetLanguage, out keeps what the caller put there.
    char* GetText(const char* key, const char* section, char* out) const;
    // The same text as a string ("" before SetLanguage).
    std::string GetText(const char* key, const char* section) const;

    int GetLanguageType() const { return m_nLanguageType; }
    const CIniFile& GetFile() const { return m_file; }

    // The automatic choice's view of the system (tests inject one; nullptr restores the default,
    // which reads LC_ALL / LC_MESSAGES / LANG).
    static void SetLocaleProbe(std::function<LocaleInfo()> probe);
    static int ResolveLanguage(int requested, const LocaleInfo& locale);

    // Tests: told of every key looked up from now on, on the thread that looks it up (null: none).
    using LookupObserver = void (*)(const char* key, const char* section);
    static void SetLookupObserver(LookupObserver observer);

private:
    CIniFile m_file;
    int m_nLanguageType = 0;
    bool m_bChosen = false;
    plat::IniData m_data;
};

// Shorthand for CLanguage's text of key in section, in the ANSI code page.
std::string GetLangText(const char* key, const char* section);

// The nation number 1..57 of a nation text (the "COMMON" texts "Han" … "Other"), 0 when none matches.
int GetNationIndex(const char* nationText);
// The texts GetNationIndex compares with in the current language, in the order of the nation numbers,
// for one who looks up many (an import): NationIndexIn(NationTexts(), text) is GetNationIndex(text).
std::vector<std::string> NationTexts();
int NationIndexIn(const std::vector<std::string>& nationTexts, const char* nationText);

// A language key with its section. Only the macro LANG_KEY makes one, from two string literals, so
// the language-file check (tests/resources/LanguageKeysTest.cpp) finds every key that reaches a
// wrapper taking a LangKey (the row view's words, the pages' labels, the frames' fields and message
// boxes). Tables of keys hold LangKeys too. For the code that still hands a bare key on (the log
// writers, GetText), a LangKey gives its key as a const char*.
class LangKey {
public:
    constexpr LangKey() = default;  // no text: look-ups of it give ""
    constexpr const char* Key() const { return key_; }
    constexpr const char* Section() const { return section_; }
    constexpr bool Empty() const { return key_ == nullptr; }
    constexpr operator const char*() const { return key_; }

    // For LANG_KEY only.
    template <size_t K, size_t S>
    static consteval LangKey FromLiterals_(const char (&key)[K], const char (&section)[S])
    {
        return LangKey(key, section);
    }

private:
    constexpr LangKey(const char* key, const char* section) : key_(key), section_(section) {}
    const char* key_ = nullptr;
    const char* section_ = nullptr;
};

#define LANG_KEY(key, section) (LangKey::FromLiterals_(key, section))

// The text of a key, in the ANSI code page ("" for an empty key).
std::string GetLangText(LangKey key);
// The text of a key with its "%s" marks replaced by values in turn (a sentence whose parts each
// language orders and punctuates itself); a value is never read as a mark, marks without a value stay.
std::string GetLangText(LangKey key, std::initializer_list<std::string> values);

// The nation keys of section "COMMON" ("Han" … "Other"): nation number n is NationKey(n - 1).
constexpr int kNationCount = 57;
LangKey NationKey(int index);  // 0..56; an empty key outside
