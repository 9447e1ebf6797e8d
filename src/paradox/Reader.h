#pragma once

// A read-only reader of Paradox table files (.DB, with their memo files .MB), from Paradox 3.0
// to 7. It reads what a department's old tables hold: the header, the field descriptors and
// the records in the order of the data blocks' chain. Every length, offset and block number
// read from a file is checked against the file's size before it is used, so a damaged or
// hostile file ends in a paradox::Error naming the table and the block, never in a read past
// the buffer or an endless loop.
//
// Entry points: readHeader() and readRows() over byte buffers (what a fuzzer drives), and
// TableFile, which maps a .DB file and the .MB file beside it and calls the same two.

#include <QByteArrayView>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace paradox
{

// A damaged, unsupported or encrypted table; the text names the table and, where it applies,
// the block.
class Error : public std::runtime_error
{
public:
    explicit Error(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
    const QString& text() const noexcept { return text_; }

private:
    QString text_;
};

enum class FieldType : quint8 {
    Alpha = 0x01,
    Date = 0x02,
    Short = 0x03,
    Long = 0x04,
    Currency = 0x05,
    Number = 0x06,
    Logical = 0x09,
    Memo = 0x0C,
    Blob = 0x0D,
    FormattedMemo = 0x0E,
    Ole = 0x0F,
    Graphic = 0x10,
    Time = 0x14,
    Timestamp = 0x15,
    AutoIncrement = 0x16,
    Bcd = 0x17,
    Bytes = 0x18,
};

// "alpha", "short", ... as the tool names the kinds.
QString typeName(FieldType type);
// Whether the kind's value lives (beyond a leader) in the memo file.
bool isBlobType(FieldType type);
// Whether the value is text (alpha and the two memo kinds), decoded with the code page.
bool isTextType(FieldType type);

struct FieldInfo {
    QString name;
    FieldType type;
    int size;         // bytes in the record
    int decimals = 0; // BCD only: digits after the point
};

struct Header {
    QString tableName; // the file's name, for messages
    int recordSize = 0;
    int headerSize = 0;
    int blockSize = 0;
    int fileBlocks = 0;
    int firstBlock = 0;
    qint64 recordCount = 0; // as the header states it
    int version = 0;        // the file's version byte: 3 for Paradox 3.0 ... 12 for 7
    int codePage = 0;       // as the header states it; 0 for a file without one (Paradox 3.x)
    std::vector<FieldInfo> fields;

    // "3.0", "3.5", "4", "5", "7".
    QString versionText() const;
};

struct ReadOptions {
    // The code page of the text; 0 takes the header's (866 for a file that names none).
    int codePage = 0;
};

// The code page a read uses: the option's, else the header's, else 866.
int effectiveCodePage(const Header& header, const ReadOptions& options);

// One record: one value per field in field order. A blank value is a null QVariant. Kinds:
// alpha and memo QString; short, long and autoincrement int; number and currency double;
// logical bool; date QDate; time QTime; timestamp QDateTime; BCD QString (the exact decimal);
// graphic, blob, OLE and bytes QByteArray (a graphic without its 8-byte prefix).
using Row = std::vector<QVariant>;
// Called for each record; returning false stops the read.
using RowCallback = std::function<bool(const Row&)>;

// Reads and checks the header and field descriptors of a table in `db`. Throws Error for a
// file that is no Paradox data table, is damaged, or is encrypted.
// Field names are decoded with the code page of `options` (or the header's).
Header readHeader(QByteArrayView db, const QString& tableName, const ReadOptions& options = {});

// Calls `onRow` for every record in block chain order and returns the number of records read.
// `mb` is the memo file's content, or empty when there is none; a blob value that needs it is
// then read as blank, and `warnings` gets one line per such field. Throws Error on damage.
qint64 readRows(QByteArrayView db, QByteArrayView mb, const Header& header,
                const ReadOptions& options, const RowCallback& onRow, QStringList* warnings);

// The records' bytes, in block chain order and with the same checks as readRows(), for a
// caller that decodes fields itself (with fieldValue(), wholeNumber() and appendUtf8()).
// `block` is the record's block, for messages.
using RecordCallback = std::function<bool(QByteArrayView record, int block)>;
qint64 readRecords(QByteArrayView db, const Header& header, const RecordCallback& onRecord);

// The value of field `field` from its bytes in a record, as readRows() gives it, for every
// kind but the memo and binary ones (null for those). Throws Error naming the block for a
// value that cannot be.
QVariant fieldValue(const Header& header, std::size_t field, QByteArrayView bytes, int codePage,
                    int block);
// A short, long or autoincrement field's value; nothing for a blank one.
std::optional<qint64> wholeNumber(QByteArrayView bytes);

// The value as the tool prints it: dates dd.MM.yyyy, times HH:mm:ss, numbers without
// exponent where they are whole, binary values in base64; empty for a blank value.
QString valueText(const QVariant& value, FieldType type);

// A table file and the memo file beside it (same name, extension .MB in any case), mapped
// into memory for reading. Throws Error when the .DB cannot be opened or its header is bad.
class TableFile
{
public:
    explicit TableFile(const QString& path, const ReadOptions& options = {});
    ~TableFile();
    TableFile(const TableFile&) = delete;
    TableFile& operator=(const TableFile&) = delete;

    const Header& header() const { return header_; }
    bool hasMemoFile() const { return !mb_.isEmpty(); }
    qint64 readRows(const ReadOptions& options, const RowCallback& onRow,
                    QStringList* warnings) const;
    qint64 readRecords(const RecordCallback& onRecord) const;

private:
    std::unique_ptr<QFile> dbFile_;
    std::unique_ptr<QFile> mbFile_;
    QByteArrayView db_;
    QByteArrayView mb_;
    Header header_;
};

} // namespace paradox
