#include "Reader.h"

#include "CodePage.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTime>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace paradox
{

namespace
{

// Header layout: the part every version has, and the part of Paradox 4 and later.
constexpr qsizetype CommonHeaderSize = 0x58;
constexpr qsizetype ExtendedHeaderSize = 0x78;
constexpr int FirstExtendedVersion = 5;  // version byte of Paradox 4.0
constexpr int LongTableNameVersion = 12; // Paradox 7 keeps 261 bytes for the table's name
constexpr int BlockHeaderSize = 6;
constexpr int BlobPointerSize = 10; // offset, length, modification number after the leader
constexpr int DefaultCodePage = 866;
// Day 1 of a date field is 1 January of the year 1; this is the Julian day before it.
constexpr qint64 JulianDayBeforeYearOne = 1721425;
constexpr qint64 MsPerDay = 86400000;

quint8 u8(QByteArrayView data, qsizetype at)
{
    return static_cast<quint8>(data[at]);
}
quint16 u16le(QByteArrayView data, qsizetype at)
{
    return static_cast<quint16>(u8(data, at) | (u8(data, at + 1) << 8));
}
qint16 s16le(QByteArrayView data, qsizetype at)
{
    return static_cast<qint16>(u16le(data, at));
}
quint32 u32le(QByteArrayView data, qsizetype at)
{
    return static_cast<quint32>(u16le(data, at)) |
           (static_cast<quint32>(u16le(data, at + 2)) << 16);
}

bool allZero(QByteArrayView bytes)
{
    for (const char c : bytes) {
        if (c != 0)
            return false;
    }
    return true;
}

// Whole numbers are stored big-endian with the sign bit inverted, so that they sort as bytes;
// all zero bytes is a blank value.
std::optional<qint64> storedWhole(QByteArrayView bytes)
{
    quint64 raw = 0;
    for (const char c : bytes)
        raw = (raw << 8) | static_cast<quint8>(c);
    if (raw == 0)
        return std::nullopt;
    const int bits = static_cast<int>(bytes.size()) * 8;
    raw ^= quint64(1) << (bits - 1);
    // Sign-extend from the field's width.
    return static_cast<qint64>(raw << (64 - bits)) >> (64 - bits);
}

QVariant storedInteger(QByteArrayView bytes)
{
    const auto value = storedWhole(bytes);
    return value ? QVariant(static_cast<int>(*value)) : QVariant();
}

// Floating-point values: big-endian IEEE, the sign bit inverted for positive values and every
// bit inverted for negative ones.
std::optional<double> storedDouble(QByteArrayView bytes)
{
    if (allZero(bytes))
        return std::nullopt;
    quint64 raw = 0;
    for (const char c : bytes)
        raw = (raw << 8) | static_cast<quint8>(c);
    if (raw & (quint64(1) << 63))
        raw &= ~(quint64(1) << 63);
    else
        raw = ~raw;
    double value = 0;
    std::memcpy(&value, &raw, sizeof value);
    return value;
}

// 17 bytes: sign and number of decimals in the first, then 32 decimal digits as nibbles,
// all of them inverted for a negative value. Digits after a nibble that is no digit are not
// part of the value (some writers leave noise there).
QVariant storedBcd(QByteArrayView bytes)
{
    if (allZero(bytes))
        return {};
    const quint8 first = static_cast<quint8>(bytes[0]);
    const bool negative = (first & 0x80) == 0;
    const int decimals = std::min(first & 0x3F, 32);
    QString digits;
    digits.reserve(32);
    bool valid = true;
    for (qsizetype i = 1; i < bytes.size(); ++i) {
        const quint8 b = static_cast<quint8>(bytes[i]);
        for (const int shift : {4, 0}) {
            int nibble = (b >> shift) & 0x0F;
            if (negative)
                nibble = 0x0F - nibble;
            if (nibble > 9)
                valid = false;
            digits.append(QLatin1Char(valid ? char('0' + nibble) : '0'));
        }
    }
    QString whole = digits.left(digits.size() - decimals);
    while (whole.size() > 1 && whole.front() == QLatin1Char('0'))
        whole.remove(0, 1);
    if (whole.isEmpty())
        whole = QStringLiteral("0");
    QString text = whole;
    if (decimals > 0)
        text += QLatin1Char('.') + digits.right(decimals);
    const bool zero = std::none_of(text.cbegin(), text.cend(), [](QChar c) {
        return c >= QLatin1Char('1') && c <= QLatin1Char('9');
    });
    return (negative && !zero) ? QLatin1Char('-') + text : text;
}

QString textUpToNul(QByteArrayView bytes, int codePage)
{
    const qsizetype end = bytes.indexOf('\0');
    return decode(end < 0 ? bytes : bytes.first(end), codePage);
}

int expectedSize(FieldType type)
{
    switch (type) {
    case FieldType::Short:
        return 2;
    case FieldType::Long:
    case FieldType::AutoIncrement:
    case FieldType::Date:
    case FieldType::Time:
        return 4;
    case FieldType::Number:
    case FieldType::Currency:
    case FieldType::Timestamp:
        return 8;
    case FieldType::Logical:
        return 1;
    case FieldType::Bcd:
        return 17;
    default:
        return 0; // alpha, bytes and the blob kinds have their own size
    }
}

bool knownType(quint8 code)
{
    switch (static_cast<FieldType>(code)) {
    case FieldType::Alpha:
    case FieldType::Date:
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::Currency:
    case FieldType::Number:
    case FieldType::Logical:
    case FieldType::Memo:
    case FieldType::Blob:
    case FieldType::FormattedMemo:
    case FieldType::Ole:
    case FieldType::Graphic:
    case FieldType::Time:
    case FieldType::Timestamp:
    case FieldType::AutoIncrement:
    case FieldType::Bcd:
    case FieldType::Bytes:
        return true;
    }
    return false;
}

[[noreturn]] void damaged(const QString& table, const QString& what)
{
    throw Error(QStringLiteral("%1: файл таблицы повреждён: %2").arg(table, what));
}

[[noreturn]] void damagedBlock(const QString& table, int block, const QString& what)
{
    throw Error(QStringLiteral("%1: файл таблицы повреждён в блоке %2: %3")
                    .arg(table)
                    .arg(block)
                    .arg(what));
}

// The value of a field of any kind but the memo and binary ones.
QVariant scalarValue(const Header& header, const FieldInfo& field, QByteArrayView bytes,
                     int codePage, int block)
{
    switch (field.type) {
    case FieldType::Alpha: {
        const QString text = textUpToNul(bytes, codePage);
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::AutoIncrement:
        return storedInteger(bytes);
    case FieldType::Number:
    case FieldType::Currency: {
        const auto number = storedDouble(bytes);
        return number ? QVariant(*number) : QVariant();
    }
    case FieldType::Logical:
        if (bytes[0] == 0)
            return {};
        return QVariant((static_cast<quint8>(bytes[0]) & 0x7F) != 0);
    case FieldType::Date: {
        const QVariant days = storedInteger(bytes);
        if (days.isNull())
            return {};
        return QDate::fromJulianDay(JulianDayBeforeYearOne + days.toLongLong());
    }
    case FieldType::Time: {
        const QVariant ms = storedInteger(bytes);
        if (ms.isNull())
            return {};
        const int msecs = ms.toInt();
        if (msecs < 0 || msecs >= MsPerDay)
            damagedBlock(header.tableName, block,
                         QStringLiteral("в поле %1 не время суток").arg(field.name));
        return QTime::fromMSecsSinceStartOfDay(msecs);
    }
    case FieldType::Timestamp: {
        const auto ms = storedDouble(bytes);
        if (!ms)
            return {};
        if (!std::isfinite(*ms) || *ms < 0 || *ms > 1e17)
            damagedBlock(header.tableName, block,
                         QStringLiteral("в поле %1 не дата и время").arg(field.name));
        const auto total = static_cast<qint64>(*ms);
        const QDate date = QDate::fromJulianDay(JulianDayBeforeYearOne + total / MsPerDay);
        const QTime time = QTime::fromMSecsSinceStartOfDay(static_cast<int>(total % MsPerDay));
        return QDateTime(date, time, Qt::UTC);
    }
    case FieldType::Bcd:
        return storedBcd(bytes);
    case FieldType::Bytes:
        return allZero(bytes) ? QVariant() : QVariant(bytes.toByteArray());
    default: // the memo and binary kinds need the memo file
        break;
    }
    return {};
}

// A formatted memo holds its plain text whole, between a 44-byte lead and the formatting that
// follows it: the lead starts with the number 7 and the text's length in bytes, its closing
// zero byte counted. The formatting (fonts, styles and where they apply) is dropped. Nothing
// for a value laid out otherwise, such as rich text some programs keep in these fields.
std::optional<QString> formattedMemoText(QByteArrayView data, int codePage)
{
    constexpr qsizetype Lead = 44;
    constexpr quint32 LeadMark = 7;
    if (data.size() < Lead || u32le(data, 0) != LeadMark)
        return std::nullopt;
    const quint32 length = u32le(data, 4);
    if (length == 0 || length > quint32(data.size() - Lead))
        return std::nullopt;
    const QByteArrayView text = data.sliced(Lead, length);
    // The length ends exactly at the text's zero byte; anything else is another layout.
    if (text.indexOf('\0') != text.size() - 1)
        return std::nullopt;
    return decode(text.first(text.size() - 1), codePage);
}

// Reads one record's values; keeps the state of one read (warnings given once per field).
class RecordDecoder
{
public:
    RecordDecoder(const Header& header, QByteArrayView mb, int codePage, QStringList* warnings)
        : header_(header), mb_(mb), codePage_(codePage), warnings_(warnings),
          warned_(header.fields.size(), false)
    {
    }

    void decode(QByteArrayView record, int block, Row& row)
    {
        row.resize(header_.fields.size());
        qsizetype at = 0;
        for (std::size_t i = 0; i < header_.fields.size(); ++i) {
            const FieldInfo& field = header_.fields[i];
            row[i] = value(field, i, record.sliced(at, field.size), block);
            at += field.size;
        }
    }

private:
    QVariant value(const FieldInfo& field, std::size_t index, QByteArrayView bytes, int block)
    {
        if (isBlobType(field.type))
            return blob(field, index, bytes, block);
        return scalarValue(header_, field, bytes, codePage_, block);
    }

    QVariant blob(const FieldInfo& field, std::size_t index, QByteArrayView bytes, int block)
    {
        const qsizetype leaderSize = bytes.size() - BlobPointerSize;
        const quint32 offset = u32le(bytes, leaderSize);
        const quint32 length = u32le(bytes, leaderSize + 4);
        if (length == 0)
            return {};
        QByteArrayView data;
        if (offset == 0) {
            if (length > leaderSize)
                damagedBlock(
                    header_.tableName, block,
                    QStringLiteral("поле %1 заявляет %2 байт, а в записи для него только %3")
                        .arg(field.name)
                        .arg(length)
                        .arg(leaderSize));
            data = bytes.first(length);
        } else if (mb_.isEmpty()) {
            if (!warned_[index] && warnings_)
                *warnings_ << QStringLiteral("%1: поле %2: нет файла мемо-полей (.MB); поле "
                                             "читается пустым")
                                  .arg(header_.tableName, field.name);
            warned_[index] = true;
            return {};
        } else {
            data = fromMemoFile(field, offset, length, block);
        }
        if (field.type == FieldType::FormattedMemo) {
            const std::optional<QString> text = formattedMemoText(data, codePage_);
            if (!text) {
                // Shown blank, and said so: a value not understood is never passed off as read.
                if (!warned_[index] && warnings_)
                    *warnings_ << QStringLiteral("%1: поле %2: значение форматированного "
                                                 "мемо-поля (блок %3) не удалось разобрать; такие "
                                                 "значения поля читаются пустыми")
                                      .arg(header_.tableName, field.name)
                                      .arg(block);
                warned_[index] = true;
                return {};
            }
            return text->isEmpty() ? QVariant() : QVariant(*text);
        }
        if (isTextType(field.type)) {
            const QString text = textUpToNul(data, codePage_);
            return text.isEmpty() ? QVariant() : QVariant(text);
        }
        // A graphic starts with 8 bytes of its own before the picture: a kind and the length.
        if (field.type == FieldType::Graphic && data.size() >= 8 &&
            u32le(data, 4) == static_cast<quint32>(data.size() - 8))
            data = data.sliced(8);
        return data.toByteArray();
    }

    QByteArrayView fromMemoFile(const FieldInfo& field, quint32 offset, quint32 length, int block)
    {
        const qint64 start = offset & 0xFFFFFF00u;
        const int slot = static_cast<int>(offset & 0xFF);
        const auto fail = [&](const QString& what) {
            damagedBlock(
                header_.tableName, block,
                QStringLiteral("поле %1 указывает на блок файла мемо-полей по адресу %2, %3")
                    .arg(field.name)
                    .arg(start)
                    .arg(what));
        };
        if (start + 9 > mb_.size())
            fail(QStringLiteral("который лежит за концом файла"));
        const quint8 kind = u8(mb_, start);
        qint64 dataStart = 0;
        if (slot == 0xFF) { // a block that holds one value
            if (kind != 2)
                fail(QStringLiteral("в котором нет одиночного значения"));
            dataStart = start + 9;
        } else { // a block shared by up to 64 small values, each with a 5-byte entry
            if (kind != 3 || slot >= 64)
                fail(QStringLiteral("в котором нет ячейки %1").arg(slot));
            const qint64 entry = start + 12 + qint64(slot) * 5;
            if (entry + 5 > mb_.size())
                fail(QStringLiteral("ячейка которого лежит за концом файла"));
            const qint64 within = qint64(u8(mb_, entry)) * 16;
            const qint64 room = qint64(u8(mb_, entry + 1)) * 16;
            if (within == 0 || length > room)
                fail(QStringLiteral("ячейка %1 которого не вмещает %2 байт").arg(slot).arg(length));
            dataStart = start + within;
        }
        if (dataStart + qint64(length) > mb_.size())
            fail(QStringLiteral("и %1 байт значения выходят за конец файла").arg(length));
        return mb_.sliced(dataStart, length);
    }

    const Header& header_;
    QByteArrayView mb_;
    int codePage_;
    QStringList* warnings_;
    std::vector<bool> warned_;
};

} // namespace

QString typeName(FieldType type)
{
    switch (type) {
    case FieldType::Alpha:
        return QStringLiteral("alpha");
    case FieldType::Date:
        return QStringLiteral("date");
    case FieldType::Short:
        return QStringLiteral("short");
    case FieldType::Long:
        return QStringLiteral("long");
    case FieldType::Currency:
        return QStringLiteral("currency");
    case FieldType::Number:
        return QStringLiteral("number");
    case FieldType::Logical:
        return QStringLiteral("logical");
    case FieldType::Memo:
        return QStringLiteral("memo");
    case FieldType::Blob:
        return QStringLiteral("binary");
    case FieldType::FormattedMemo:
        return QStringLiteral("formatted memo");
    case FieldType::Ole:
        return QStringLiteral("OLE");
    case FieldType::Graphic:
        return QStringLiteral("graphic");
    case FieldType::Time:
        return QStringLiteral("time");
    case FieldType::Timestamp:
        return QStringLiteral("timestamp");
    case FieldType::AutoIncrement:
        return QStringLiteral("autoincrement");
    case FieldType::Bcd:
        return QStringLiteral("BCD");
    case FieldType::Bytes:
        return QStringLiteral("bytes");
    }
    return QStringLiteral("unknown");
}

bool isBlobType(FieldType type)
{
    return type == FieldType::Memo || type == FieldType::FormattedMemo || type == FieldType::Blob ||
           type == FieldType::Ole || type == FieldType::Graphic;
}

bool isTextType(FieldType type)
{
    return type == FieldType::Alpha || type == FieldType::Memo || type == FieldType::FormattedMemo;
}

QString Header::versionText() const
{
    switch (version) {
    case 3:
        return QStringLiteral("3.0");
    case 4:
        return QStringLiteral("3.5");
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
        return QStringLiteral("4");
    case 10:
    case 11:
        return QStringLiteral("5");
    case 12:
        return QStringLiteral("7");
    default:
        return QStringLiteral("(байт версии %1)").arg(version);
    }
}

int effectiveCodePage(const Header& header, const ReadOptions& options)
{
    if (options.codePage > 0)
        return options.codePage;
    return header.codePage > 0 ? header.codePage : DefaultCodePage;
}

Header readHeader(QByteArrayView db, const QString& tableName, const ReadOptions& options)
{
    Header h;
    h.tableName = tableName;
    if (db.size() < CommonHeaderSize)
        damaged(tableName, QStringLiteral("заголовок обрывается (%1 байт)").arg(db.size()));
    h.recordSize = u16le(db, 0x00);
    h.headerSize = u16le(db, 0x02);
    const int fileType = u8(db, 0x04);
    const int blockKilobytes = u8(db, 0x05);
    h.recordCount = u32le(db, 0x06);
    h.fileBlocks = u16le(db, 0x0C);
    h.firstBlock = u16le(db, 0x0E);
    const int fieldCount = s16le(db, 0x21);
    h.version = u8(db, 0x39);
    if (fileType != 0 && fileType != 2)
        throw Error(QStringLiteral("%1: это не таблица Paradox (вид файла %2: индекс или другой "
                                   "файл из семейства таблицы)")
                        .arg(tableName)
                        .arg(fileType));
    const bool extended = h.version >= FirstExtendedVersion;
    const qsizetype fixedSize = extended ? ExtendedHeaderSize : CommonHeaderSize;
    if (h.headerSize < fixedSize || h.headerSize > db.size())
        damaged(tableName, QStringLiteral("заголовок заявляет %1 байт в файле из %2")
                               .arg(h.headerSize)
                               .arg(db.size()));
    if (blockKilobytes < 1 || blockKilobytes > 32)
        damaged(tableName, QStringLiteral("невозможный размер блока (%1 КБ)").arg(blockKilobytes));
    h.blockSize = blockKilobytes * 1024;
    const quint32 encryption = extended ? u32le(db, 0x5C) : u32le(db, 0x25);
    if (encryption != 0)
        throw Error(QStringLiteral("%1: таблица зашифрована (защищена паролем); снимите пароль в "
                                   "программе, которая её записала, и перенесите её снова")
                        .arg(tableName));
    if (extended)
        h.codePage = u16le(db, 0x6A);
    if (fieldCount < 1 || fieldCount > 255)
        damaged(tableName, QStringLiteral("заявлено полей: %1").arg(fieldCount));
    const int codePage = effectiveCodePage(h, options);
    if (!isSupportedCodePage(codePage))
        throw Error(QStringLiteral("%1: текст таблицы в кодовой странице %2, которая не "
                                   "поддерживается; укажите верную параметром --codepage")
                        .arg(tableName)
                        .arg(codePage));

    qsizetype at = fixedSize;
    if (at + 2 * fieldCount > h.headerSize)
        damaged(tableName, QStringLiteral("описания полей выходят за заголовок"));
    int recordBytes = 0;
    for (int i = 0; i < fieldCount; ++i, at += 2) {
        const quint8 code = u8(db, at);
        const int size = u8(db, at + 1);
        if (!knownType(code))
            throw Error(QStringLiteral("%1: поле %2 неизвестного типа (%3)")
                            .arg(tableName)
                            .arg(i + 1)
                            .arg(code));
        FieldInfo field{QString(), static_cast<FieldType>(code), size};
        if (field.type == FieldType::Bcd) {
            field.decimals = size;
            field.size = expectedSize(FieldType::Bcd);
        }
        const int expected = expectedSize(field.type);
        const bool sizeOk =
            expected ? field.size == expected
                     : (isBlobType(field.type) ? field.size >= BlobPointerSize : field.size >= 1);
        if (!sizeOk)
            damaged(tableName, QStringLiteral("у поля %1 (%2) невозможный размер %3")
                                   .arg(i + 1)
                                   .arg(typeName(field.type))
                                   .arg(field.size));
        recordBytes += field.size;
        h.fields.push_back(field);
    }
    if (recordBytes != h.recordSize || h.recordSize > h.blockSize - BlockHeaderSize)
        damaged(tableName, QStringLiteral("записи по %1 байт не совпадают с полями (%2 байт) "
                                          "или не помещаются в блоки")
                               .arg(h.recordSize)
                               .arg(recordBytes));
    // The pointers to the table's and the fields' names, then the table's name.
    at += 4 + 4 * qsizetype(fieldCount);
    at += h.version >= LongTableNameVersion ? 261 : 79;
    for (FieldInfo& field : h.fields) {
        if (at >= h.headerSize)
            damaged(tableName, QStringLiteral("имена полей выходят за заголовок"));
        const qsizetype end = db.first(h.headerSize).indexOf('\0', at);
        if (end < 0)
            damaged(tableName, QStringLiteral("имена полей выходят за заголовок"));
        field.name = decode(db.sliced(at, end - at), codePage);
        at = end + 1;
    }
    return h;
}

qint64 readRecords(QByteArrayView db, const Header& header, const RecordCallback& onRecord)
{
    std::vector<bool> seen(65536, false);
    qint64 read = 0;
    for (int block = header.firstBlock; block != 0;) {
        if (seen[block])
            damagedBlock(header.tableName, block,
                         QStringLiteral("цепочка блоков возвращается к нему"));
        seen[block] = true;
        const qint64 start = header.headerSize + qint64(block - 1) * header.blockSize;
        if (start + BlockHeaderSize > db.size())
            damagedBlock(header.tableName, block, QStringLiteral("он лежит за концом файла"));
        const int next = u16le(db, start);
        const int lastOffset = s16le(db, start + 4);
        if (lastOffset >= 0) { // negative: a block without records
            if (lastOffset % header.recordSize != 0)
                damagedBlock(header.tableName, block,
                             QStringLiteral("испорчено число записей в нём"));
            const qint64 count = lastOffset / header.recordSize + 1;
            const qint64 bytes = count * header.recordSize;
            if (BlockHeaderSize + bytes > header.blockSize)
                damagedBlock(header.tableName, block,
                             QStringLiteral("в нём заявлено больше записей, чем он вмещает"));
            if (start + BlockHeaderSize + bytes > db.size())
                damagedBlock(header.tableName, block, QStringLiteral("он обрывается"));
            for (qint64 i = 0; i < count; ++i) {
                ++read;
                if (!onRecord(db.sliced(start + BlockHeaderSize + i * header.recordSize,
                                        header.recordSize),
                              block))
                    return read;
            }
        }
        block = next;
    }
    return read;
}

qint64 readRows(QByteArrayView db, QByteArrayView mb, const Header& header,
                const ReadOptions& options, const RowCallback& onRow, QStringList* warnings)
{
    RecordDecoder decoder(header, mb, effectiveCodePage(header, options), warnings);
    Row row;
    return readRecords(db, header, [&](QByteArrayView record, int block) {
        decoder.decode(record, block, row);
        return onRow(row);
    });
}

QVariant fieldValue(const Header& header, std::size_t field, QByteArrayView bytes, int codePage,
                    int block)
{
    const FieldInfo& info = header.fields.at(field);
    if (isBlobType(info.type) || bytes.size() != info.size)
        return {};
    return scalarValue(header, info, bytes, codePage, block);
}

std::optional<qint64> wholeNumber(QByteArrayView bytes)
{
    return storedWhole(bytes);
}

QString valueText(const QVariant& value, FieldType type)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (type) {
    case FieldType::Date:
        return value.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case FieldType::Time:
        return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    case FieldType::Timestamp:
        return value.toDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    case FieldType::Number:
    case FieldType::Currency: {
        const double number = value.toDouble();
        if (std::isfinite(number) && number == std::trunc(number) && std::fabs(number) < 1e15)
            return QString::number(static_cast<qint64>(number));
        return QString::number(number, 'g', 15);
    }
    case FieldType::Logical:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case FieldType::Graphic:
    case FieldType::Blob:
    case FieldType::Ole:
    case FieldType::Bytes:
        return QString::fromLatin1(value.toByteArray().toBase64());
    default:
        return value.toString();
    }
}

namespace
{

QByteArrayView mapWhole(QFile& file, const QString& tableName)
{
    if (file.size() == 0)
        return {};
    uchar* mapped = file.map(0, file.size());
    if (!mapped)
        throw Error(QStringLiteral("%1: не удаётся прочитать %2: %3")
                        .arg(tableName, file.fileName(), file.errorString()));
    return QByteArrayView(reinterpret_cast<const char*>(mapped), file.size());
}

// The memo file beside a table: the same name with the extension .MB in any case.
QString memoFileOf(const QString& path)
{
    const QFileInfo info(path);
    const QString wanted = info.completeBaseName() + QStringLiteral(".MB");
    const QStringList entries = info.dir().entryList(QDir::Files | QDir::Hidden);
    for (const QString& entry : entries) {
        if (entry.compare(wanted, Qt::CaseInsensitive) == 0)
            return info.dir().filePath(entry);
    }
    return {};
}

} // namespace

TableFile::TableFile(const QString& path, const ReadOptions& options)
    : dbFile_(std::make_unique<QFile>(path))
{
    const QString tableName = QFileInfo(path).fileName();
    if (!dbFile_->open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("%1: не удаётся открыть %2: %3")
                        .arg(tableName, path, dbFile_->errorString()));
    db_ = mapWhole(*dbFile_, tableName);
    header_ = readHeader(db_, tableName, options);
    const QString memo = memoFileOf(path);
    if (!memo.isEmpty()) {
        mbFile_ = std::make_unique<QFile>(memo);
        if (mbFile_->open(QIODevice::ReadOnly))
            mb_ = mapWhole(*mbFile_, tableName);
    }
}

TableFile::~TableFile() = default;

qint64 TableFile::readRecords(const RecordCallback& onRecord) const
{
    return paradox::readRecords(db_, header_, onRecord);
}

qint64 TableFile::readRows(const ReadOptions& options, const RowCallback& onRow,
                           QStringList* warnings) const
{
    return paradox::readRows(db_, mb_, header_, options, onRow, warnings);
}

} // namespace paradox
