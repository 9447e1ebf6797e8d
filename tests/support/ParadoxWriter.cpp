/*
 * Streams records into fixed-size blocks behind a header that can only be filled in at the end.
 * The constructor works out the record and header sizes and reserves the header as zeros; add()
 * fills block_, and flushBlock() appends it and links the block before it. close() flushes the
 * rest and writes the header with the final counts over the reserved space.
 */
#include "ParadoxWriter.h"

#include "paradox/CodePage.h"

#include <QDate>
#include <cstring>

namespace
{

// Low byte first: 0x1234 is stored as 34 12. The array must already reach at + 1.
void putU16(QByteArray& out, qsizetype at, quint16 v)
{
    out[at] = char(v & 0xFF);
    out[at + 1] = char(v >> 8);
}

void putU32(QByteArray& out, qsizetype at, quint32 v)
{
    putU16(out, at, quint16(v & 0xFFFF));
    putU16(out, at + 2, quint16(v >> 16));
}

// Big-endian with the sign bit inverted, as the format keeps whole numbers.
void putStoredInteger(char* at, qint64 value, int bytes)
{
    // With 2 bytes, 5 becomes 80 05 and -1 becomes 7F FF, so comparing the bytes as unsigned gives
    // numeric order.
    quint64 raw = static_cast<quint64>(value) ^ (quint64(1) << (bytes * 8 - 1));
    for (int i = bytes - 1; i >= 0; --i) {
        at[i] = char(raw & 0xFF);
        raw >>= 8;
    }
}

void putStoredDouble(char* at, double value)
{
    quint64 raw = 0;
    std::memcpy(&raw, &value, sizeof raw);
    // Negative values have all bits inverted, others only gain the top bit, which makes byte order
    // follow numeric order: 1.0 starts with BF F0, -1.0 with 40 0F.
    if (raw & (quint64(1) << 63))
        raw = ~raw;
    else
        raw |= quint64(1) << 63;
    for (int i = 7; i >= 0; --i) {
        at[i] = char(raw & 0xFF);
        raw >>= 8;
    }
}

int sizeOf(const ParadoxWriter::Field& field)
{
    using paradox::FieldType;
    switch (field.type) {
    case FieldType::Short:
        return 2;
    case FieldType::Long:
    case FieldType::AutoIncrement:
    case FieldType::Date:
        return 4;
    case FieldType::Number:
        return 8;
    default:
        return field.size;
    }
}

} // namespace

ParadoxWriter::ParadoxWriter(const QString& path, std::vector<Field> fields, int headerCodePage,
                             int textCodePage, int blockKilobytes)
    : file_(path), fields_(std::move(fields)), headerCodePage_(headerCodePage),
      textCodePage_(textCodePage ? textCodePage : headerCodePage), blockSize_(blockKilobytes * 1024)
{
    // Builds the reverse of the code page by decoding each upper byte once; encode() looks letters
    // up here. If two bytes decode to one character, the later byte wins.
    for (int b = 0x80; b <= 0xFF; ++b) {
        const char byte = char(b);
        const QString letter = paradox::decode(QByteArrayView(&byte, 1), textCodePage_);
        upper_.insert(letter.front().unicode(), byte);
    }
    for (const Field& field : fields_)
        recordSize_ += sizeOf(field);
    qsizetype names = 0;
    for (const Field& field : fields_)
        names += encode(field.name).size() + 1;
    // Must cover everything close() lays out, since names are copied there with memcpy. One field
    // with a two-letter name needs 120 + 2 + 4 + 4 + 261 + 3 + 2 + 16 = 412 bytes, rounded up to
    // 2048.
    const qsizetype needed =
        0x78 + 2 * fields_.size() + 4 + 4 * fields_.size() + 261 + names + 2 * fields_.size() + 16;
    headerSize_ = int((needed + 2047) / 2048 * 2048);
    file_.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file_.write(QByteArray(headerSize_, '\0'));
    block_ = QByteArray(blockSize_, '\0');
}

ParadoxWriter::~ParadoxWriter()
{
    close();
}

QByteArray ParadoxWriter::encode(const QString& text) const
{
    QByteArray out;
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            out += char(c.unicode());
            continue;
        }
        // One byte per QChar, so the result is as long as the text; a character outside the code
        // page becomes '?'.
        out += upper_.value(c.unicode(), '?');
    }
    return out;
}

void ParadoxWriter::add(const std::vector<QVariant>& values)
{
    // The 6 bytes are the block's own head. With 100-byte records and 4096-byte blocks, the 41st
    // would need 4106 bytes, so it opens a new block.
    if ((inBlock_ + 1) * recordSize_ + 6 > blockSize_)
        flushBlock();
    char* record = block_.data() + 6 + inBlock_ * recordSize_;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const Field& field = fields_[i];
        const int size = sizeOf(field);
        // Missing trailing values count as blank. A blank writes nothing and keeps the zeros that
        // block_ was filled with.
        const QVariant value = i < values.size() ? values[i] : QVariant();
        if (!value.isNull()) {
            using paradox::FieldType;
            switch (field.type) {
            case FieldType::Alpha: {
                const QByteArray bytes = encode(value.toString()).left(size);
                std::memcpy(record, bytes.constData(), bytes.size());
                break;
            }
            case FieldType::Short:
            case FieldType::Long:
            case FieldType::AutoIncrement:
                putStoredInteger(record, value.toLongLong(), size);
                break;
            case FieldType::Number:
                putStoredDouble(record, value.toDouble());
                break;
            case FieldType::Date:
                putStoredInteger(record, value.toDate().toJulianDay() - 1721425, 4);
                break;
            default:
                break;
            }
        }
        record += size;
    }
    ++inBlock_;
    ++records_;
}

void ParadoxWriter::flushBlock()
{
    if (inBlock_ == 0)
        return;
    ++blocks_;
    putU16(block_, 0, 0); // the next block: set when one follows
    // blocks_ is already this block's number, counted from 1, so this names the previous block, or
    // 0 for the first.
    putU16(block_, 2, quint16(blocks_ - 1));
    // Offset of the last record from the first: three records of 100 bytes give 200, a single one
    // gives 0.
    putU16(block_, 4, quint16((inBlock_ - 1) * recordSize_));
    if (blocks_ > 1) { // link the previous block to this one
        QByteArray next(2, '\0');
        putU16(next, 0, quint16(blocks_));
        // The current block is not written yet, so the previous one starts blockSize_ before the
        // end; the position is put back for the append below.
        const qint64 end = file_.pos();
        file_.seek(end - blockSize_);
        file_.write(next);
        file_.seek(end);
    }
    file_.write(block_);
    block_.fill('\0');
    inBlock_ = 0;
}

bool ParadoxWriter::close()
{
    if (closed_)
        return true;
    // Only the first call does the work and reports its outcome; the destructor's call then
    // returns at once.
    closed_ = true;
    // Has to come before the header is filled, as it may still raise blocks_.
    flushBlock();
    QByteArray h(headerSize_, '\0');
    putU16(h, 0x00, quint16(recordSize_));
    putU16(h, 0x02, quint16(headerSize_));
    h[0x04] = 2; // a table without primary key
    h[0x05] = char(blockSize_ / 1024);
    putU32(h, 0x06, quint32(records_));
    putU16(h, 0x0A, quint16(blocks_));
    putU16(h, 0x0C, quint16(blocks_));
    putU16(h, 0x0E, quint16(blocks_ ? 1 : 0));
    putU16(h, 0x10, quint16(blocks_));
    putU16(h, 0x21, quint16(fields_.size()));
    putU32(h, 0x25, 0xFF00FF00u);
    h[0x39] = 12; // Paradox 7
    putU16(h, 0x6A, quint16(headerCodePage_));
    qsizetype at = 0x78;
    for (const Field& field : fields_) {
        h[at++] = char(field.type);
        h[at++] = char(sizeOf(field));
    }
    at += 4 + 4 * qsizetype(fields_.size()) + 261;
    for (const Field& field : fields_) {
        const QByteArray name = encode(field.name);
        std::memcpy(h.data() + at, name.constData(), name.size());
        at += name.size() + 1;
    }
    file_.seek(0);
    file_.write(h);
    // Read before closing, because closing can reset the error state.
    const bool ok = file_.error() == QFileDevice::NoError;
    file_.close();
    return ok;
}
