#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <list>
#include <vector>

// Comma-separated values as RFC 4180 has them: fields with a comma, a quote or a line break
// are quoted and their quotes doubled; records end in CRLF. The reader also takes bare LF
// line ends and a UTF-8 byte order mark.
namespace csv
{

// One record, with its line end. The values of text fields (`textFields[i]` true) are
// written as db::csvCell() has them, so that no spreadsheet takes one for a formula.
QByteArray line(const QStringList& fields, const std::vector<bool>& textFields = {});

class Reader
{
public:
    explicit Reader(QIODevice& device) : device_(device) {}

    // The next record; false at the end of the input. A quoted field left open at the end is
    // an error (see error()).
    bool next(QStringList& fields);
    // The same as UTF-8 bytes, valid until the next call: what a bulk import binds directly.
    bool next(std::vector<QByteArrayView>& fields);
    // The line the last record began on, counted from 1.
    qint64 lineNumber() const { return recordLine_; }
    qint64 bytesRead() const { return consumed_; }
    const QString& error() const { return error_; }

private:
    enum class Parse { Done, NeedMore, Failed };
    bool fill();
    Parse parse(std::vector<QByteArrayView>& fields, bool atEnd);

    QIODevice& device_;
    QByteArray buffer_;
    qsizetype at_ = 0;
    qint64 consumed_ = 0;
    qint64 line_ = 1;
    qint64 recordLine_ = 0;
    bool started_ = false;
    QString error_;
    std::list<QByteArray> unquoted_; // quoted values of the record, quotes undone
};

} // namespace csv
