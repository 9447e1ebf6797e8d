/*
 * Writes a CSV record as UTF-8 bytes and parses records back from a device read in chunks. next()
 * takes bytes from a buffer that fill() tops up, so a record may span chunks. When next() returns
 * false, error_ is set for an unclosed quote and empty when no more bytes came.
 */
#include "Csv.h"

namespace csv
{

QByteArray line(const QStringList& fields)
{
    QByteArray out;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += ',';
        const QByteArray field = fields[i].toUtf8();
        const bool quote = field.contains(',') || field.contains('"') || field.contains('\n') ||
                           field.contains('\r');
        if (!quote) {
            out += field;
            continue;
        }
        out += '"';
        for (const char c : field) {
            // An inner quote is doubled: a"b is written as "a""b".
            if (c == '"')
                out += '"';
            out += c;
        }
        out += '"';
    }
    out += "\r\n";
    return out;
}

bool Reader::fill()
{
    // Parsed bytes are dropped before reading, so the buffer doesn't grow with the whole input.
    if (at_ > 0) {
        buffer_.remove(0, at_);
        at_ = 0;
    }
    const QByteArray more = device_.read(1 << 20);
    if (more.isEmpty())
        return false;
    buffer_ += more;
    return true;
}

bool Reader::next(QStringList& fields)
{
    fields.clear();
    error_.clear();
    if (!started_) {
        started_ = true;
        // A read may bring fewer than three bytes, too few to recognise a byte order mark.
        while (buffer_.size() < 3 && fill()) {
        }
        if (buffer_.startsWith("\xEF\xBB\xBF")) {
            at_ = 3;
            consumed_ = 3;
        }
    }
    if (at_ >= buffer_.size() && !fill())
        return false;
    // Quoted line breaks advance line_, so the error needs the record's first line.
    recordLine_ = line_;
    QByteArray field;
    bool quoted = false;    // inside quotes
    bool wasQuoted = false; // the field began with a quote
    for (;;) {
        if (at_ >= buffer_.size() && !fill()) {
            if (quoted) {
                error_ = QStringLiteral("a quoted value begun on line %1 is never closed")
                             .arg(recordLine_);
                return false;
            }
            // A last record without a line break still counts.
            fields << QString::fromUtf8(field);
            return true;
        }
        const char c = buffer_[at_++];
        ++consumed_;
        if (c == '\n')
            ++line_;
        if (quoted) {
            if (c != '"') {
                field += c;
                continue;
            }
            // The second half of a doubled quote may lie in the next chunk.
            if (at_ >= buffer_.size())
                fill();
            if (at_ < buffer_.size() && buffer_[at_] == '"') {
                field += '"';
                ++at_;
                ++consumed_;
            } else {
                quoted = false;
            }
            continue;
        }
        if (c == '"' && field.isEmpty() && !wasQuoted) {
            quoted = wasQuoted = true;
        } else if (c == ',') {
            fields << QString::fromUtf8(field);
            field.clear();
            wasQuoted = false;
        } else if (c == '\n') {
            // An unquoted CR before LF belongs to the line ending; one inside quotes is data and
            // stays.
            if (field.endsWith('\r') && !wasQuoted)
                field.chop(1);
            fields << QString::fromUtf8(field);
            return true;
        } else if (c == '\r' && wasQuoted) {
            // the CR of a CRLF after a closing quote
        } else {
            field += c;
        }
    }
}

} // namespace csv
