/*
 * Feeds the rows of an import through one engine writer inside one transaction, opened on
 * construction. A row goes in by add() or addUtf8(), which convert its values and place them in
 * the writer by field number; step() then writes it and sorts a failure into the row's own or the
 * job's. A failure of the job is kept in failed_, and from then on requireUsable() refuses further
 * rows and commit(). Removing or noting the rows already held belongs before the first added row,
 * since removal takes every row of the table.
 */
#include "BulkInsert.h"

#include "Database.h"
#include "Error.h"
#include "Field.h"

#include <QUtf8StringView>
#include <charconv>

namespace db
{

namespace
{

// An import into a table the user may not change is refused before its transaction begins.
std::shared_ptr<Database> permitted(std::shared_ptr<Database> database, const TableDef& table)
{
    const QString name = QString::fromUtf8(table.name);
    if (!database->engine().mayWrite(name))
        throw Error::notPermitted(name);
    return database;
}

} // namespace

// Members are initialised in the order they are declared, so permitted() throws before a
// transaction exists, and the writer is made inside an open one. Destruction runs the other way:
// the writer goes before the transaction, and both before the database. table_ is a reference, so
// the definition must outlive this object.
BulkInsert::BulkInsert(std::shared_ptr<Database> database, const TableDef& table)
    : database_(permitted(std::move(database), table)), table_(table),
      transaction_(std::make_unique<Transaction>(*database_)),
      writer_(database_->engine().bulkWriter(table)), bound_(table.fields.size())
{
}

// Defined here because the header only forward-declares Transaction, and unique_ptr needs the
// complete type to delete it.
BulkInsert::~BulkInsert() = default;

qint64 BulkInsert::existingRows()
{
    return writer_->existingRows();
}

bool BulkInsert::holdsOnlyFixedEntries()
{
    // A table without fixed entries, or with a different number of rows, is settled by the count
    // alone, without reading rows.
    const auto fixed = Database::fixedContents(QString::fromUtf8(table_.name));
    if (fixed.isEmpty() || existingRows() != fixed.size())
        return false;
    // So few rows are read whole.
    const RowSet rows{
        QString::fromUtf8(table_.name), table_.fields, table_.keyField, std::nullopt, false,
        QString::fromUtf8(table_.name)};
    // The limit is one more than expected: for the two entries of POL.DB, up to three rows are
    // asked for.
    const auto stored = database_->engine().readRows(rows, Span{}, Direction::Forward,
                                                     static_cast<int>(fixed.size()) + 1);
    for (const auto& [number, text] : fixed) {
        int present = 0;
        for (const RowData& row : stored) {
            const QVariant& storedNumber = row.values.value(0);
            const QVariant& storedText = row.values.value(1);
            if (isNumberVariant(storedNumber) && storedNumber.toLongLong() == number &&
                !storedText.isNull() && storedText.toString() == text)
                ++present;
        }
        // The counts are equal and the fixed entries differ from one another, so finding each
        // exactly once leaves no place for a foreign row. Rows 1, 1 in POL.DB fail here, as entry
        // 1 is found twice.
        if (present != 1)
            return false;
    }
    return true;
}

void BulkInsert::removeExistingRows()
{
    writer_->removeExistingRows();
}

void BulkInsert::noteHeldRows()
{
    writer_->noteHeldRows();
}

bool BulkInsert::heldKey(const QVariant& key)
{
    return writer_->heldKey(key);
}

std::vector<std::pair<qint64, QVariant>> BulkInsert::copiesOfHeldRows(int keyField)
{
    return writer_->copiesOfHeldRows(keyField);
}

void BulkInsert::requireUsable() const
{
    if (!failed_.isEmpty())
        throw WriteFailed(failed_);
}

void BulkInsert::add(const QVariantList& values)
{
    requireUsable();
    const int count = static_cast<int>(table_.fields.size());
    if (values.size() > count)
        throw Error(QStringLiteral("Too many values for table '%1': %2 given, %3 fields")
                        .arg(QString::fromUtf8(table_.name))
                        .arg(values.size())
                        .arg(count));
    // The whole row is converted before the writer is touched, so a value refused here leaves no
    // half-filled row in it.
    for (int i = 0; i < count; ++i) {
        bound_[i] = i < values.size() ? convertForField(table_.fields[i], values[i]) : QVariant();
        if (i == table_.keyField && table_.key == KeyKind::Unique && bound_[i].isNull())
            throw Error::mustHaveValue(QString::fromUtf8(table_.fields[i].name));
    }
    // Every field is set, blank ones to null, so nothing of the previous row remains in the
    // writer; that is why add() needs no clear().
    for (int i = 0; i < count; ++i) {
        const QVariant& value = bound_[i];
        if (value.isNull()) {
            writer_->setNull(i);
        } else if (table_.fields[i].isNumber()) {
            writer_->setInt(i, value.toInt());
        } else {
            // The text stays alive in bound_ until the row is written.
            writer_->setText(i, *static_cast<const QString*>(value.constData()));
        }
    }
    step(QByteArrayView());
}

void BulkInsert::addUtf8(std::span<const QByteArrayView> values)
{
    requireUsable();
    const int count = static_cast<int>(table_.fields.size());
    if (values.size() > std::size_t(count))
        throw Error(QStringLiteral("Too many values for table '%1': %2 given, %3 fields")
                        .arg(QString::fromUtf8(table_.name))
                        .arg(values.size())
                        .arg(count));
    writer_->clear(); // blank unless set below
    // A negative keyField means there is no key field to check.
    const bool keyRequired = table_.key == KeyKind::Unique && table_.keyField >= 0;
    for (int i = 0; i < count; ++i) {
        const FieldDef& field = table_.fields[i];
        const QByteArrayView text = std::size_t(i) < values.size() ? values[i] : QByteArrayView();
        if (text.isEmpty()) {
            if (keyRequired && i == table_.keyField)
                throw Error::mustHaveValue(QString::fromUtf8(field.name));
            continue;
        }
        if (!field.isNumber()) {
            // No more bytes than the size: no more characters either, so nothing to cut.
            if (text.size() <= field.size && QUtf8StringView(text).isValidUtf8()) {
                writer_->setUtf8(i, text);
                continue;
            }
        } else if (text.size() <= 9 && text[0] != '+') {
            // Nine characters give at most 999999999, which fits an int. from_chars() takes no
            // leading plus sign, so such text is left to convertForField().
            int number = 0;
            const auto [end, error] =
                std::from_chars(text.data(), text.data() + text.size(), number);
            const bool inRange =
                field.kind != FieldKind::Int16 || (number >= -32768 && number <= 32767);
            // The number must use up the text: for "12a" parsing stops after 12, and the text goes
            // on to the conversion below. So does 40000 in an Int16 field, to be refused as add()
            // would refuse it.
            if (error == std::errc() && end == text.data() + text.size() && inRange) {
                writer_->setInt(i, number);
                continue;
            }
        }
        // Everything else as add() converts it, with its refusals.
        QVariant& converted = bound_[i];
        converted = convertForField(field, QString::fromUtf8(text));
        // Text that is not empty may still convert to a blank; the field then stays as clear()
        // left it, unless the key must have a value.
        if (converted.isNull()) {
            if (keyRequired && i == table_.keyField)
                throw Error::mustHaveValue(QString::fromUtf8(field.name));
        } else if (field.isNumber()) {
            writer_->setInt(i, converted.toInt());
        } else {
            writer_->setText(i, *static_cast<const QString*>(converted.constData()));
        }
    }
    // The key is handed over as text because the quick paths above do not fill bound_, which may
    // still hold the key of an earlier row.
    const bool keyGiven = table_.keyField >= 0 && std::size_t(table_.keyField) < values.size();
    step(keyGiven ? values[table_.keyField] : QByteArrayView());
}

// An Error leaves the job open for the next row, while WriteFailed ends it. WriteFailed is itself
// an Error, so a caller that skips refused rows must catch it first.
void BulkInsert::step(QByteArrayView keyText)
{
    BulkWriter::Written written = BulkWriter::Written::Stored;
    try {
        written = writer_->write();
    } catch (const EngineError& error) {
        // A value the engine cannot take refuses its row alone; nothing of it was written.
        if (error.kind() == ErrorKind::BadValue)
            throw Error(error.text());
        failed_ = error.text();
        throw WriteFailed(failed_);
    } catch (const Error& error) {
        // Not the row's fault, and it may have ended the transaction: a later row would be
        // stored on its own, outside it.
        failed_ = error.text();
        throw WriteFailed(failed_);
    }
    if (written == BulkWriter::Written::DuplicateKey) {
        const FieldDef& key = table_.fields[table_.keyField];
        // Converted only now, when the message needs it; rows that are stored do not pay for it.
        const QVariant value = keyText.isNull() ? bound_[table_.keyField]
                                                : convertForField(key, QString::fromUtf8(keyText));
        throw Error::keyViolation(QString::fromUtf8(table_.name), QString::fromUtf8(key.name),
                                  value.toString());
    }
    // Reached only by a stored row, so refused rows and duplicates are not counted.
    ++added_;
}

void BulkInsert::commit()
{
    requireUsable();
    // The writer finishes before the transaction is committed, and cursors are told last, when the
    // rows they will read are in place. An exception from either commit skips the announcement.
    writer_->commit();
    transaction_->commit();
    database_->notifyWritten(QString::fromUtf8(table_.name), this);
}

} // namespace db
