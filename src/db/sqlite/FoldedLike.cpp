#include "FoldedLike.h"

#include "db/Error.h"

#include <QChar>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>
#include <sqlite3.h>
#include <string>

namespace db
{

namespace
{

// Pattern units beyond every code point: the two wildcards, and the bytes of malformed UTF-8,
// which match only themselves.
constexpr char32_t AnyRun = 0x110000;
constexpr char32_t AnyOne = 0x110001;
constexpr char32_t StrayByte = 0x200000;

// The next code point of UTF-8 text; a malformed sequence gives its first byte alone.
char32_t nextCodePoint(const unsigned char*& p, const unsigned char* end)
{
    const unsigned char lead = *p++;
    if (lead < 0x80)
        return lead;
    int extra = 0;
    char32_t c = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        c = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        c = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        c = lead & 0x07;
    } else {
        return StrayByte + lead;
    }
    const unsigned char* q = p;
    for (int i = 0; i < extra; ++i, ++q) {
        if (q == end || (*q & 0xC0) != 0x80)
            return StrayByte + lead;
        c = (c << 6) | (*q & 0x3F);
    }
    p = q;
    return c;
}

// One letter case for comparing: the small letter. The Latin and Cyrillic alphabets take the
// short way; Ё becomes ё, which stays another letter than е.
char32_t folded(char32_t c)
{
    if (c < 0x80)
        return c >= 'A' && c <= 'Z' ? c + 0x20 : c;
    if (c >= 0x410 && c <= 0x42F) // А to Я
        return c + 0x20;
    if (c >= 0x400 && c <= 0x40F) // Ѐ to Џ, Ё among them
        return c + 0x50;
    if (c >= StrayByte)
        return c;
    return QChar::toCaseFolded(c);
}

// The folded text of a value, into `out`; the wildcards become their units when `pattern`.
void decode(sqlite3_value* value, bool pattern, std::u32string& out)
{
    const auto* p = sqlite3_value_text(value);
    const auto* end = p + sqlite3_value_bytes(value);
    out.clear();
    while (p < end) {
        const char32_t c = nextCodePoint(p, end);
        if (pattern && c == '%')
            out += AnyRun;
        else if (pattern && c == '_')
            out += AnyOne;
        else
            out += folded(c);
    }
}

// Wildcard match: on a mismatch after a '%', that '%' takes one character more and the
// match goes on from there. Linear for a pattern with one '%', quadratic at worst.
bool matches(const std::u32string& pattern, const std::u32string& text)
{
    std::size_t p = 0;
    std::size_t t = 0;
    std::size_t run = std::u32string::npos; // position of the last '%' met
    std::size_t resume = 0;                 // the text position that '%' took up to
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == AnyOne || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == AnyRun) {
            run = p++;
            resume = t;
        } else if (run != std::u32string::npos) {
            p = run + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == AnyRun)
        ++p;
    return p == pattern.size();
}

void foldedLike(sqlite3_context* context, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    // The pattern is the same for every row of a statement: it is decoded once and kept with
    // the statement, which may drop it at any time.
    thread_local std::u32string decodedPattern;
    thread_local std::u32string text;
    const auto* pattern = static_cast<const std::u32string*>(sqlite3_get_auxdata(context, 0));
    if (!pattern) {
        decode(argv[0], true, decodedPattern);
        sqlite3_set_auxdata(context, 0, new std::u32string(decodedPattern),
                            [](void* kept) { delete static_cast<std::u32string*>(kept); });
        pattern = &decodedPattern;
    }
    decode(argv[1], false, text);
    sqlite3_result_int(context, matches(*pattern, text) ? 1 : 0);
}

} // namespace

void registerFoldedLike(const QSqlDatabase& connection)
{
    const QVariant handle = connection.driver() ? connection.driver()->handle() : QVariant();
    sqlite3* sqlite = nullptr;
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
        sqlite = *static_cast<sqlite3* const*>(handle.constData());
    if (!sqlite)
        throw Error(QStringLiteral("Cannot prepare the text comparison: not an SQLite database"));
    const int result = sqlite3_create_function_v2(
        sqlite, "folded_like", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
        &foldedLike, nullptr, nullptr, nullptr);
    if (result != SQLITE_OK)
        throw Error(QStringLiteral("Cannot prepare the text comparison: %1")
                        .arg(QString::fromUtf8(sqlite3_errstr(result))));
}

} // namespace db
