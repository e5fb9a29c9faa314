#include "attendance/db/AttSql.h"

#include "platform/text/Text.h"

namespace att {

int Done(Stmt& q)
{
    q.Run();
    return q.Code();
}

int Exec(sqlite3* db, const char* sql) { return store::Exec(db, sql) ? SQLITE_OK : store::LastFailure().code; }

std::string Ansi(const Stmt& q, int col) { return ToAnsi(q.Text(col)); }


int64_t ParseDecimal(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (v > (INT64_MAX - 9) / 10) break;  // clamp rather than overflow
        v = v * 10 + (text[i] - '0');
    }
    return negative ? -v : v;
}

std::string OrderBy(int column, bool asc, int columns)
{
    if (column <= 0 || column > columns) return {};
    return " ORDER BY " + std::to_string(column) + (asc ? " ASC" : " DESC");
}

std::string JsonArray(const std::vector<std::string>& texts)
{
    std::string out = "[";
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i) out += ',';
        out += '"';
        for (char c : texts[i]) {
            if (c == '"' || c == '\\') out += '\\';
            if (static_cast<unsigned char>(c) < 0x20) continue;
            out += c;
        }
        out += '"';
    }
    return out + "]";
}

}  // namespace att
