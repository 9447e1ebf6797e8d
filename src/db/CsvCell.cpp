/*
 * Turns one value into a CSV cell, quoted only when its content requires it, and takes the
 * guarding apostrophe off again on import.
 */
#include "CsvCell.h"

namespace db
{

namespace
{

bool needsApostrophe(const QString& value)
{
    if (value.isEmpty())
        return false;
    switch (value.front().unicode()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
    // Guarded as well, so that import can remove one apostrophe blindly: 'abc is written as
    // "''abc" and comes back as 'abc.
    case '\'':
        return true;
    default:
        return false;
    }
}

} // namespace

QByteArray csvCell(const QString& value, bool textField)
{
    const bool guarded = textField && needsApostrophe(value);
    const QByteArray bytes = value.toUtf8();
    if (!guarded && !bytes.contains(',') && !bytes.contains('"') && !bytes.contains('\n') &&
        !bytes.contains('\r'))
        return bytes;
    QByteArray out;
    out.reserve(bytes.size() + 4);
    out += '"';
    if (guarded)
        out += '\'';
    // Going byte by byte is sound, as no byte of a multibyte UTF-8 character equals a quote.
    for (const char c : bytes) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

QByteArrayView csvTextValue(QByteArrayView cell)
{
    return cell.startsWith('\'') ? cell.sliced(1) : cell;
}

} // namespace db
