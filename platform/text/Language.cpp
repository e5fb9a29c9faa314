/*
 * Resolves a requested language to one of three INI files under the program folder's Config
 * directory, loads it, and answers text lookups from the loaded data. SetLanguage has to run
 * first, since the lookups read what it stored. Lookups end in the GetText that fills a caller's
 * 200-byte field, where the UTF-8 text is shortened and converted to ANSI. The free functions
 * share the one CLanguage of TSingleton, and the nation functions build on it by comparing texts
 * in the current language.
 */
#include "platform/text/Language.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/text/Text.h"
#include "platform/win/ProgramFolder.h"

namespace {

// Guards g_probe and stays held while the probe runs, so a probe must not call SetLocaleProbe, nor
// SetLanguage with LANGUAGE_AUTO.
std::mutex g_probeMutex;
std::function<LocaleInfo()> g_probe;
std::atomic<CLanguage::LookupObserver> g_lookupObserver{nullptr};

// The first variable that is set and not empty decides: with LC_ALL="" and LANG="fr_FR.UTF-8" the
// result is {1036, 1252, 1036}. A locale without a branch below, en_US included, leaves LocaleInfo
// at its defaults.
LocaleInfo DefaultLocaleProbe()
{
    const char* lang = nullptr;
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v) {
            lang = v;
            break;
        }
    }
    std::string l = lang ? lang : "en_US";
    auto starts = [&l](const char* p) { return l.rfind(p, 0) == 0; };
    LocaleInfo info;
    // "zh" is compared whole, because as a prefix it would also catch zh_TW and zh_HK before their
    // own branch.
    if (starts("zh_CN") || starts("zh_SG") || l == "zh") info = {2052, 936, 2052};
    else if (starts("zh_TW") || starts("zh_HK")) info = {1028, 950, 1028};
    else if (starts("fr")) info = {1036, 1252, 1036};
    else if (starts("it")) info = {1040, 1252, 1040};
    else if (starts("ru")) info = {1049, 1251, 1049};
    else if (starts("pl")) info = {1045, 1250, 1045};
    return info;
}

}  // namespace

bool CIniFile::SetPath(const std::string& path)
{
    // A path of exactly the buffer's size is refused too, as its terminating zero needs one more
    // byte.
    if (path.size() >= sizeof(m_szPath)) {
        m_szPath[0] = 0;
        m_pszFileName = nullptr;
        return false;
    }
    std::memcpy(m_szPath, path.c_str(), path.size() + 1);
    m_pszFileName = m_szPath;
    return true;
}

// An empty function brings DefaultLocaleProbe back. The language in use stays until the next
// SetLanguage with LANGUAGE_AUTO.
void CLanguage::SetLocaleProbe(std::function<LocaleInfo()> probe)
{
    std::lock_guard<std::mutex> lock(g_probeMutex);
    g_probe = std::move(probe);
}

// Polish, French, Italian and Russian come only from LANGUAGE_AUTO; an explicit request other than
// English or Big5 becomes Chinese, unknown numbers included.
int CLanguage::ResolveLanguage(int requested, const LocaleInfo& locale)
{
    if (requested == LANGUAGE_ENGLISH || requested == LANGUAGE_BIG5) return requested;
    if (requested != LANGUAGE_AUTO) return LANGUAGE_CHINESE;
    switch (locale.systemLanguage) {
    case 1045: return LANGUAGE_POLISH;
    case 1036: return LANGUAGE_FRENCH;
    case 1040: return LANGUAGE_ITALIAN;
    case 1049: return LANGUAGE_RUSSIAN;
    // Here the system language alone does not decide: {2052, 936, 2052} gives Chinese, {2052, 936,
    // 1049} Russian and {2052, 1252, 2052} English.
    case 2052:
        if (locale.ansiCodePage == 936) {
            if (locale.userLanguage == 2052) return LANGUAGE_CHINESE;
            if (locale.userLanguage == 1049) return LANGUAGE_RUSSIAN;
            return LANGUAGE_ENGLISH;
        }
        if (locale.ansiCodePage == 855 || locale.ansiCodePage == 866) return LANGUAGE_RUSSIAN;
        return LANGUAGE_ENGLISH;
    default: return LANGUAGE_ENGLISH;
    }
}

void CLanguage::SetLanguage(int languageType)
{
    LocaleInfo locale;
    if (languageType == LANGUAGE_AUTO) {
        std::lock_guard<std::mutex> lock(g_probeMutex);
        locale = g_probe ? g_probe() : DefaultLocaleProbe();
    }
    int type = ResolveLanguage(languageType, locale);
    // Types without a file of their own, such as Polish, read English.ini, while m_nLanguageType
    // still keeps the resolved type.
    const char* file = type == LANGUAGE_CHINESE ? "Chinese.ini" : type == LANGUAGE_BIG5 ? "Big5_Chinese.ini" : "English.ini";
    std::string path = plat::ProgramFolder() + "/Config/" + file;
    m_nLanguageType = type;
    // A path that does not fit the holder leaves no file chosen: every text reads empty.
    m_bChosen = m_file.SetPath(path);
    // Emptied before the check, so no text of the previous language survives when the path did not
    // fit.
    m_data = plat::IniData();
    if (m_bChosen) m_data.Load(path);
}

// The field must hold 200 bytes. It is left untouched when no file is chosen or an argument is
// null, but a key the file lacks writes an empty text.
char* CLanguage::GetText(const char* key, const char* section, char* out) const
{
    if (!out) return out;
    if (!m_bChosen || !key || !section) return out;
    // Told before the search, so it also hears of keys the file lacks. It runs on the thread that
    // looks the text up.
    if (LookupObserver observer = g_lookupObserver.load(std::memory_order_relaxed)) observer(key, section);
    const std::string* v = m_data.Find(section, key);
    std::string utf8 = v ? v->substr(0, Utf8PrefixLength(*v, 199)) : std::string();
    CopyToField(out, 200, ToAnsi(utf8));
    return out;
}

void CLanguage::SetLookupObserver(LookupObserver observer)
{
    g_lookupObserver.store(observer);
}

std::string CLanguage::GetText(const char* key, const char* section) const
{
    // Zeroed because the call below may return without writing.
    char buf[200] = {};
    GetText(key, section, buf);
    return buf;
}

std::string GetLangText(const char* key, const char* section)
{
    return TSingleton<CLanguage>::GetInstance()->GetText(key, section);
}

namespace {
// The nation keys of section "COMMON", in the order of the nation numbers.
constexpr LangKey kNations[kNationCount] = {
    LANG_KEY("Han", "COMMON"), LANG_KEY("Mongol", "COMMON"), LANG_KEY("Hui", "COMMON"), LANG_KEY("Tibetan", "COMMON"), LANG_KEY("Uighur", "COMMON"), LANG_KEY("Miao", "COMMON"), LANG_KEY("Yi", "COMMON"), LANG_KEY("Zhuang", "COMMON"), LANG_KEY("Buyi", "COMMON"), LANG_KEY("Korean", "COMMON"),
    LANG_KEY("Manchu", "COMMON"), LANG_KEY("Dong", "COMMON"), LANG_KEY("Yao", "COMMON"), LANG_KEY("Bai", "COMMON"), LANG_KEY("Tujia", "COMMON"), LANG_KEY("Hani", "COMMON"), LANG_KEY("Kazakh", "COMMON"), LANG_KEY("Dai", "COMMON"), LANG_KEY("Li", "COMMON"), LANG_KEY("Lisu", "COMMON"),
    LANG_KEY("Wa", "COMMON"), LANG_KEY("She", "COMMON"), LANG_KEY("Gaoshan", "COMMON"), LANG_KEY("Lahu", "COMMON"), LANG_KEY("Shui", "COMMON"), LANG_KEY("Dongxiang", "COMMON"), LANG_KEY("Naxi", "COMMON"), LANG_KEY("Jingpo", "COMMON"), LANG_KEY("Kirghiz", "COMMON"), LANG_KEY("Du", "COMMON"),
    LANG_KEY("Daur", "COMMON"), LANG_KEY("Mulam", "COMMON"), LANG_KEY("Qiang", "COMMON"), LANG_KEY("Blang", "COMMON"), LANG_KEY("Salar", "COMMON"), LANG_KEY("Maonan", "COMMON"), LANG_KEY("Gelao", "COMMON"), LANG_KEY("Xibe", "COMMON"), LANG_KEY("Achang", "COMMON"), LANG_KEY("Pumi", "COMMON"),
    LANG_KEY("Tajik", "COMMON"), LANG_KEY("Nu", "COMMON"), LANG_KEY("Uzbek", "COMMON"), LANG_KEY("Russian", "COMMON"), LANG_KEY("Evenki", "COMMON"), LANG_KEY("De'ang", "COMMON"), LANG_KEY("Bonan", "COMMON"), LANG_KEY("Yugur", "COMMON"), LANG_KEY("Gin", "COMMON"), LANG_KEY("Tatar", "COMMON"),
    LANG_KEY("Drung", "COMMON"), LANG_KEY("Oroqin", "COMMON"), LANG_KEY("Hezhen", "COMMON"), LANG_KEY("Menba", "COMMON"), LANG_KEY("Lhoba", "COMMON"), LANG_KEY("Jino", "COMMON"), LANG_KEY("Other", "COMMON")};
}  // namespace

// Counts from 0, whereas GetNationIndex counts from 1: Han is NationKey(0) but index 1.
LangKey NationKey(int index)
{
    return index >= 0 && index < kNationCount ? kNations[index] : LangKey();
}

std::vector<std::string> NationTexts()
{
    const CLanguage* lang = TSingleton<CLanguage>::GetInstance();
    std::vector<std::string> texts;
    for (const LangKey& nation : kNations) {
        char buf[200] = {};
        lang->GetText(nation.Key(), "COMMON", buf);
        // The comparison buffer holds 15 bytes of the text (cut at a character boundary).
        texts.emplace_back(buf, AnsiPrefixLength(buf, 15));
    }
    return texts;
}

// The given text is compared uncut, so one longer than 15 bytes matches nothing; of equal entries
// the first wins.
int NationIndexIn(const std::vector<std::string>& nationTexts, const char* nationText)
{
    if (!nationText || !*nationText) return 0;  // an empty text is no nation's
    for (size_t i = 0; i < nationTexts.size(); ++i)
        if (nationTexts[i] == nationText) return int(i) + 1;
    return 0;
}

// Looks up all the nation texts on each call; for many texts, keep one NationTexts list and use
// NationIndexIn, until the language changes.
int GetNationIndex(const char* nationText)
{
    return nationText ? NationIndexIn(NationTexts(), nationText) : 0;
}

std::string GetLangText(LangKey key)
{
    if (key.Empty()) return {};
    return GetLangText(key.Key(), key.Section());
}

std::string GetLangText(LangKey key, std::initializer_list<std::string> values)
{
    std::string text = GetLangText(key);
    size_t at = 0;
    for (const std::string& value : values) {
        at = text.find("%s", at);
        if (at == std::string::npos) break;
        text.replace(at, 2, value);
        // Steps past the inserted value, so a "%s" inside it is not filled: "%s of %s" with {"%s",
        // "5"} becomes "%s of 5". Surplus values are ignored and surplus places stay.
        at += value.size();
    }
    return text;
}
