/*
 * Turns a flat JSON object into a map of named texts, and such a map into a person record.
 * ParseJsonObject makes one pass with a JsonReader, whose methods share a cursor and return false
 * up the call chain at the first error. Values come out as strings whatever their JSON type, so
 * the parser knows nothing of the record. FillPerson then looks each name up in a table of
 * setters, which check type and range as they store, and afterwards derives the defaults that
 * depend on several fields.
 */
#include "tools/terminal-sim/PersonFile.h"

#include <charconv>
#include <cstdio>
#include <functional>
#include <string_view>

#include "platform/text/Text.h"
#include "platform/win/Calendar.h"

namespace sim {

namespace {

// Holds a view, not a copy, so the parsed text must outlive the reader. The cursor starts at zero
// and isn't rewound for a second parse, so a reader serves for one object.
class JsonReader {
public:
    explicit JsonReader(std::string_view s) : s_(s) {}

    // Entries reach out as they are read, so after a failure it may hold the first few;
    // ParseJsonObject clears them.
    bool Object(std::map<std::string, std::string>& out)
    {
        if (!Expect('{')) return false;
        Space();
        if (Peek() == '}') return ++i_, End();
        // After a comma the loop insists on another key, so {"a":1,} fails with "expected a text
        // in quotes".
        for (;;) {
            std::string key, value;
            Space();
            if (!String(key) || !Expect(':')) return false;
            bool isNull = false;
            if (!Value(value, isNull)) return false;
            if (out.count(key)) return Fail("field \"" + key + "\" given twice");
            // A null is treated as not given: the key stays out of the map and FillPerson leaves
            // that field at its default.
            if (!isNull) out[key] = value;
            Space();
            if (Peek() == ',') {
                ++i_;
                continue;
            }
            if (!Expect('}')) return false;
            return End();
        }
    }
    const std::string& Error() const { return error_; }

private:
    // Gives '\0' at the end, which matches no expected character, so callers need no bounds check
    // of their own. A real NUL byte in the text can't pass for the end, since End compares the
    // cursor with the size.
    char Peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
    void Space()
    {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
    }
    // Keeps the first message only and returns false, so callers can write return Fail(...). The
    // byte offset is where the cursor stands now, often just past the offending character.
    bool Fail(const std::string& what)
    {
        if (error_.empty()) error_ = what + " at byte " + std::to_string(i_);
        return false;
    }
    bool Expect(char c)
    {
        Space();
        if (Peek() == c) return ++i_, true;
        return Fail(std::string("expected '") + c + "'");
    }
    bool End()
    {
        Space();
        return i_ == s_.size() || Fail("text after the object");
    }
    bool Hex4(uint32_t& v)
    {
        // The subtraction can't wrap, because the cursor never passes the size.
        if (s_.size() - i_ < 4) return Fail("short \\u escape");
        v = 0;
        for (int k = 0; k < 4; ++k) {
            char c = s_[i_++];
            int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (d < 0) return Fail("bad \\u escape");
            // Each digit shifts the earlier ones up by four bits: 00e9 ends as 0xE9.
            v = v << 4 | uint32_t(d);
        }
        return true;
    }
    // The lead byte tells the length, and the following bytes carry six bits each: 0xE9 becomes C3
    // A9. Surrogates must be joined before they get here.
    static void PutUtf8(std::string& out, uint32_t cp)
    {
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | cp >> 6), out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | cp >> 12), out += char(0x80 | (cp >> 6 & 0x3F)), out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | cp >> 18), out += char(0x80 | (cp >> 12 & 0x3F));
            out += char(0x80 | (cp >> 6 & 0x3F)), out += char(0x80 | (cp & 0x3F));
        }
    }
    bool String(std::string& out)
    {
        if (Peek() != '"') return Fail("expected a text in quotes");
        ++i_;
        for (;;) {
            if (i_ >= s_.size()) return Fail("unterminated text");
            unsigned char c = static_cast<unsigned char>(s_[i_++]);
            if (c == '"') return true;
            if (c < 0x20) return Fail("control character in a text");
            if (c != '\\') {
                out += char(c);
                continue;
            }
            // A backslash as the last byte yields '\0' here and so ends as a bad escape instead of
            // reading past the text.
            char e = i_ < s_.size() ? s_[i_++] : '\0';
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                uint32_t cp = 0, low = 0;
                if (!Hex4(cp)) return false;
                if (cp >= 0xDC00 && cp <= 0xDFFF) return Fail("lone surrogate");
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    if (s_.substr(i_, 2) != "\\u") return Fail("lone surrogate");
                    i_ += 2;
                    if (!Hex4(low)) return false;
                    if (low < 0xDC00 || low > 0xDFFF) return Fail("lone surrogate");
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
                PutUtf8(out, cp);
                break;
            }
            default: return Fail("bad escape");
            }
        }
    }
    // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
    static bool IsNumber(std::string_view w)
    {
        size_t k = 0;
        auto digits = [&] {
            size_t from = k;
            while (k < w.size() && w[k] >= '0' && w[k] <= '9') ++k;
            return k > from;
        };
        if (k < w.size() && w[k] == '-') ++k;
        // A leading zero must stand alone: in 012 the scan stops after the 0, and the final length
        // test refuses the rest.
        if (k < w.size() && w[k] == '0') ++k;
        else if (!digits()) return false;
        if (k < w.size() && w[k] == '.' && (++k, !digits())) return false;
        if (k < w.size() && (w[k] == 'e' || w[k] == 'E')) {
            ++k;
            if (k < w.size() && (w[k] == '+' || w[k] == '-')) ++k;
            if (!digits()) return false;
        }
        return k == w.size();
    }
    bool Value(std::string& out, bool& isNull)
    {
        Space();
        if (Peek() == '"') return String(out);
        if (Peek() == '{' || Peek() == '[') return Fail("only texts, numbers, true, false and null are taken");
        // Takes the whole run of letters, digits, signs and dots before judging it, so 12abc or
        // truex is refused as one word instead of leaving a tail behind. An empty run fails too,
        // as IsNumber needs a digit.
        size_t start = i_;
        while (i_ < s_.size() && std::string_view("+-.0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ").find(s_[i_]) != std::string_view::npos)
            ++i_;
        std::string_view w = s_.substr(start, i_ - start);
        if (w == "true") out = "1";
        else if (w == "false") out = "0";
        else if (w == "null") isNull = true;
        else if (IsNumber(w)) out = std::string(w);
        else {
            // Moves the cursor back so that the error points at the start of the word.
            i_ = start;
            return Fail("expected a value");
        }
        return true;
    }

    std::string_view s_;
    size_t i_ = 0;
    std::string error_;
};

// The whole text must be used up, so 1.5, 1e3 and 12a fail although the first two are valid JSON
// numbers; from_chars also takes no leading space or plus. The out value may be changed even when
// the result is false.
bool WholeNumber(const std::string& v, int64_t min, int64_t max, int64_t& out)
{
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
    return ec == std::errc() && p == v.data() + v.size() && out >= min && out <= max;
}

}  // namespace

// On failure out is left empty and error is set; on success error isn't touched.
bool ParseJsonObject(std::string_view text, std::map<std::string, std::string>& out, std::string& error)
{
    out.clear();
    JsonReader r(text);
    if (r.Object(out)) return true;
    error = r.Error();
    out.clear();
    return false;
}

// Returns an empty string on success, else the reason. On failure p may be partly filled, while
// *photoPath keeps its old value. utf8Texts says that the values are UTF-8 and need converting
// before they are stored.
std::string FillPerson(const std::map<std::string, std::string>& fields, bool utf8Texts, _stPersonItem& p,
                       std::string* photoPath)
{
    p = _stPersonItem{};
    using Setter = std::function<bool(const std::string&)>;
    // Each of these helpers binds a setter to one field of p; the setter returns false when the
    // value doesn't fit.
    auto text = [&](char* field, size_t n) -> Setter {
        return [field, n, utf8Texts](const std::string& v) {
            CopyToField(field, n, utf8Texts ? ToAnsi(v) : v);
            return true;
        };
    };
    auto i32 = [](int32_t* field) -> Setter {
        return [field](const std::string& v) {
            int64_t x;
            return WholeNumber(v, INT32_MIN, INT32_MAX, x) && (*field = int32_t(x), true);
        };
    };
    // The range is checked in 64 bits before narrowing, so 4294967295 is taken while -1 and
    // 4294967296 are refused instead of wrapping.
    auto u32 = [](uint32_t* field) -> Setter {
        return [field](const std::string& v) {
            int64_t x;
            return WholeNumber(v, 0, UINT32_MAX, x) && (*field = uint32_t(x), true);
        };
    };
    // A day is YYYY-MM-DD and a day of the calendar, from 1900 to 2100.
    auto day = [](std::string_view v, plat::Date& d) {
        return plat::ReadIsoDate(v, d) && d.year >= 1900 && d.year <= 2100;
    };
    auto date = [day](_stDate* field) -> Setter {
        return [field, day](const std::string& v) {
            plat::Date d;
            if (!day(v, d)) return false;
            *field = {uint16_t(d.year), uint8_t(d.month), uint8_t(d.day)};
            return true;
        };
    };
    auto dateTime = [day](_stDateTime* field) -> Setter {
        return [field, day](const std::string& v) {
            plat::Date d;
            int h, mi, s;
            char sep, extra;
            // The size test comes first because it makes the offset of 10 valid. Exactly four
            // conversions are wanted: separator, hour, minute and second. The last %c succeeds
            // only if something follows the seconds, making it five, so trailing text is refused.
            if (v.size() < 10 || !day(std::string_view(v).substr(0, 10), d) ||
                std::sscanf(v.c_str() + 10, "%c%d:%d:%d%c", &sep, &h, &mi, &s, &extra) != 4)
                return false;
            if ((sep != ' ' && sep != 'T') || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59) return false;
            *field = {uint16_t(d.year), uint8_t(d.month), uint8_t(d.day), 0, uint8_t(h), uint8_t(mi), uint8_t(s)};
            return true;
        };
    };
    // The photo's path has no place in the record, so its setter fills this local, handed out only
    // once everything else has succeeded.
    std::string photo;
    struct Field {
        const char* name;
        const char* shortName;
        Setter set;
    };
    // The customize id must stay first: the check for a given id compares with table[0]. An entry
    // without a short name has nullptr there.
    const Field table[] = {
        {"dwCustomizeID", "id", u32(&p.dwCustomizeID)},
        {"szName", "name", text(p.szName, sizeof p.szName)},
        {"dwPersonType", nullptr, i32(&p.dwPersonType)},
        {"dwGender", nullptr, i32(&p.dwGender)},
        {"dwNation", nullptr, i32(&p.dwNation)},
        {"dwCardType", nullptr, i32(&p.dwCardType)},
        {"szIDCard", "idcard", text(p.szIDCard, sizeof p.szIDCard)},
        {"stBirthday", nullptr, date(&p.stBirthday)},
        {"szTelNum1", nullptr, text(p.szTelNum1, sizeof p.szTelNum1)},
        {"szTelNum2", nullptr, text(p.szTelNum2, sizeof p.szTelNum2)},
        {"szNative", nullptr, text(p.szNative, sizeof p.szNative)},
        {"szAddress", nullptr, text(p.szAddress, sizeof p.szAddress)},
        {"szNotes", nullptr, text(p.szNotes, sizeof p.szNotes)},
        {"dwMjCardFrom", nullptr, i32(&p.dwMjCardFrom)},
        {"dwMjCardNo", "card", u32(&p.dwMjCardNo)},
        {"bUserValidList", "kind", i32(&p.bUserValidList)},
        {"ValidBeginTime", nullptr, dateTime(&p.ValidBeginTime)},
        {"ValidEndTime", nullptr, dateTime(&p.ValidEndTime)},
        {"bAllChannelEnable", nullptr, i32(&p.bAllChannelEnable)},
        {"dwChn", nullptr, i32(&p.dwChn)},
        {"dwEffectNumber", "passes", u32(&p.dwEffectNumber)},
        {"szIdCardId", nullptr, text(p.szIdCardId, sizeof p.szIdCardId)},
        {"szAccessId", nullptr, text(p.szAccessId, sizeof p.szAccessId)},
        {"szWardenId", nullptr, text(p.szWardenId, sizeof p.szWardenId)},
        {"szRoomInfo", nullptr, text(p.szRoomInfo, sizeof p.szRoomInfo)},
        {"szRFIDCard", nullptr, text(p.szRFIDCard, sizeof p.szRFIDCard)},
        {"photo", nullptr, [&photo](const std::string& v) { return photo = v, true; }},
    };
    bool haveId = false;
    // The map is walked in sorted order, so with several bad fields the one reported is the first
    // by name, not by position in the source.
    for (auto& [name, value] : fields) {
        const Field* f = nullptr;
        for (auto& t : table)
            if (name == t.name || (t.shortName && name == t.shortName)) f = &t;
        if (!f) return "unknown field " + name;
        if (!f->set(value)) return "bad value for " + name + ": " + value;
        haveId = haveId || f == &table[0];
    }
    if (!haveId) return "no customize id (dwCustomizeID or id)";
    // Runs after the loop because it needs the final id: with id 7 and no name, or an empty one,
    // the name becomes Person-7.
    if (!p.szName[0]) std::snprintf(p.szName, sizeof p.szName, "Person-%u", p.dwCustomizeID);
    // The console's card number is a card of the second kind unless the source is given.
    if (fields.count("card") && !fields.count("dwMjCardFrom")) p.dwMjCardFrom = 2;
    // Gives the card number in decimal as the card's text too, unless a text was given. With only
    // card 123 given, the source becomes 2 above and the text "123".
    if (p.dwMjCardFrom != 0 && p.dwMjCardNo != 0 && !p.szRFIDCard[0])
        std::snprintf(p.szRFIDCard, sizeof p.szRFIDCard, "%u", p.dwMjCardNo);
    if (photoPath) *photoPath = photo;
    return {};
}

}  // namespace sim
