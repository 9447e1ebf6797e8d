/*
 * Builds CSV records for export and splits input into records for import. Reader collects chunks
 * of the device in buffer_, and parse() tries to read one whole record from at_. If the buffer
 * ends too early, next() calls fill() and parse() starts that record again from its first byte, so
 * position and line counts move only when a record is complete. The views handed out point into
 * buffer_ or unquoted_, both of which the next call may change.
 */
#include "Csv.h"

#include "db/CsvCell.h"

namespace csv
{

QByteArray line(const QStringList& fields, const std::vector<bool>& textFields)
{
    QByteArray out;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += ',';
        // A field beyond the end of textFields counts as not being text.
        out += db::csvCell(fields[i], std::size_t(i) < textFields.size() && textFields[i]);
    }
    out += "\r\n";
    return out;
}

bool Reader::fill()
{
    // Keeps the record being read (from at_) and appends the next chunk.
    if (at_ > 0) {
        // Dropping the records already read keeps the buffer small but moves its bytes, so earlier
        // views become invalid.
        buffer_.remove(0, at_);
        at_ = 0;
    }
    const QByteArray more = device_.read(1 << 20);
    if (more.isEmpty())
        return false;
    buffer_ += more;
    return true;
}

Reader::Parse Reader::parse(std::vector<QByteArrayView>& fields, bool atEnd)
{
    fields.clear();
    unquoted_.clear();
    const char* const data = buffer_.constData();
    const qsizetype size = buffer_.size();
    qsizetype i = at_;
    // Counted apart from line_, so that a record parsed again after NeedMore does not count its
    // lines twice.
    qint64 lines = 0;
    for (;;) {
        // One field, at i.
        if (i < size && data[i] == '"') {
            QByteArray value;
            qsizetype from = ++i;
            for (;;) {
                if (i >= size) {
                    if (!atEnd)
                        return Parse::NeedMore;
                    error_ = QStringLiteral("значение в кавычках, начатое в строке %1, не закрыто")
                                 .arg(line_);
                    return Parse::Failed;
                }
                const char c = data[i];
                // Line breaks inside quotes count too, which keeps the numbers of later records
                // those of the file.
                if (c == '\n')
                    ++lines;
                if (c != '"') {
                    ++i;
                    continue;
                }
                // A quote that is the last byte so far may be the first of a doubled pair, so the
                // next byte is needed to decide.
                if (i + 1 >= size && !atEnd)
                    return Parse::NeedMore;
                value.append(data + from, i - from);
                // For "a""b" the value takes a, then one quote, and goes on from b, giving a"b.
                if (i + 1 < size && data[i + 1] == '"') { // a doubled quote
                    value += '"';
                    i += 2;
                    from = i;
                    continue;
                }
                ++i; // the closing quote
                break;
            }
            // Whatever follows the closing quote up to the separator belongs to the value.
            const qsizetype rest = i;
            // So "ab"cd is read as abcd.
            while (i < size && data[i] != ',' && data[i] != '\n')
                ++i;
            if (i >= size && !atEnd)
                return Parse::NeedMore;
            qsizetype restEnd = i;
            if (restEnd > rest && data[restEnd - 1] == '\r')
                --restEnd;
            value.append(data + rest, restEnd - rest);
            unquoted_.push_back(value);
            fields.push_back(unquoted_.back());
        } else {
            const qsizetype from = i;
            while (i < size && data[i] != ',' && data[i] != '\n')
                ++i;
            if (i >= size && !atEnd)
                return Parse::NeedMore;
            qsizetype end = i;
            // The carriage return is dropped only as part of a line end or at the end of the
            // input; before a comma it stays in the value.
            if (end > from && data[end - 1] == '\r' && (i >= size || data[i] == '\n'))
                --end;
            fields.push_back(QByteArrayView(data + from, end - from));
        }
        // Another field always follows a comma, even an empty one: "a," is two fields, and an
        // empty line is one empty field.
        if (i < size && data[i] == ',') {
            ++i;
            continue;
        }
        // The end of the record: a line end, or the end of the input.
        if (i < size) {
            ++i;
            ++lines;
        }
        consumed_ += i - at_;
        at_ = i;
        recordLine_ = line_;
        line_ += lines;
        return Parse::Done;
    }
}

bool Reader::next(QStringList& fields)
{
    std::vector<QByteArrayView> views;
    const bool read = next(views);
    fields.clear();
    for (const QByteArrayView view : views)
        fields << QString::fromUtf8(view);
    return read;
}

bool Reader::next(std::vector<QByteArrayView>& fields)
{
    error_.clear();
    if (!started_) {
        started_ = true;
        // The device may deliver fewer than three bytes at a time, too few to recognise the byte
        // order mark.
        while (buffer_.size() < 3 && fill()) {
        }
        if (buffer_.startsWith("\xEF\xBB\xBF")) {
            at_ = 3;
            consumed_ = 3;
        }
    }
    bool atEnd = false;
    for (;;) {
        // A false return with an empty error() is the plain end of the input; parse() sets the
        // error when it fails.
        if (at_ >= buffer_.size() && !fill())
            return false;
        switch (parse(fields, atEnd)) {
        case Parse::Done:
            return true;
        case Parse::Failed:
            return false;
        case Parse::NeedMore:
            // With no more data, parse() runs once more and takes the end of the buffer as the end
            // of the record, so a last line without a line end is still read.
            if (!fill())
                atEnd = true;
            break;
        }
    }
}

} // namespace csv
