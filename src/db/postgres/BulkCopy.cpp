// The import path on the server: rows go by COPY, in large pieces, into a temporary staging
// table, and reach the table in one INSERT ... SELECT when the job hands them over. The table
// is locked against other writers for the whole job, so that the rows it holds stay those the
// job compared its rows with.
#include "Layout.h"
#include "PostgresEngine.h"

#include <QSet>
#include <QSqlError>
#include <charconv>
#include <libpq-fe.h>
#include <memory>

namespace db::postgres
{

namespace
{

// How much COPY text is gathered before it is sent: one round trip a piece.
constexpr qsizetype copyPiece = 4 << 20;

int stagingCounter = 0;

// COPY's text format: a backslash, and the tab, newline and carriage return that would end a
// value or a row, written as escapes; everything else as it is.
void appendEscaped(QByteArray& out, QByteArrayView text)
{
    const char* data = text.data();
    const qsizetype size = text.size();
    qsizetype plain = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char c = data[i];
        const char* escape = c == '\\'   ? "\\\\"
                             : c == '\t' ? "\\t"
                             : c == '\n' ? "\\n"
                             : c == '\r' ? "\\r"
                                         : nullptr;
        if (!escape)
            continue;
        out.append(data + plain, i - plain);
        out.append(escape, 2);
        plain = i + 1;
    }
    out.append(data + plain, size - plain);
}

void appendNumber(QByteArray& out, qint64 number)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    out.append(digits, end - digits);
}

class ServerBulkCopy final : public BulkWriter
{
public:
    ServerBulkCopy(PostgresEngine& engine, Connection& connection, const TableDef& table)
        : engine_(engine), connection_(connection), table_(table), tableName_(quoted(table.name)),
          displayName_(QString::fromUtf8(table.name)), values_(table.fields.size()),
          uniqueKey_(table.key == KeyKind::Unique && table.keyField >= 0),
          textKey_(uniqueKey_ && !table.fields[std::size_t(table.keyField)].isNumber())
    {
        QStringList columns;
        for (const FieldDef& field : table.fields)
            columns << quoted(field.name);
        columns_ = columns.join(u", ");
        // No other workstation writes the table until the job ends; reading it goes on. A
        // workstation in the middle of a write is waited for as long as any lock is.
        run(QStringLiteral("LOCK TABLE %1 IN SHARE ROW EXCLUSIVE MODE").arg(tableName_));
        staging_ = quoted(
            QStringLiteral("kartoteka_import_%1").arg(++stagingCounter).toUtf8().constData());
        run(QStringLiteral("CREATE TEMP TABLE %1 ON COMMIT DROP AS SELECT 0::bigint AS "
                           "kartoteka_place, %2 FROM %3 WITH NO DATA")
                .arg(staging_, columns_, tableName_));
        copyStatement_ = QStringLiteral("COPY pg_temp.%1 FROM STDIN").arg(staging_).toUtf8();
        buffer_.reserve(copyPiece + (64 << 10));
    }

    void clear() override
    {
        for (Value& value : values_)
            value = Value{};
    }
    void setNull(int field) override { values_[std::size_t(field)] = Value{}; }
    void setInt(int field, int number) override
    {
        Value& value = values_[std::size_t(field)];
        value = Value{};
        value.kind = Value::Number;
        value.number = number;
    }
    void setText(int field, const QString& text) override
    {
        Value& value = values_[std::size_t(field)];
        value = Value{};
        value.kind = Value::Text;
        value.text = &text;
    }
    void setUtf8(int field, QByteArrayView text) override
    {
        Value& value = values_[std::size_t(field)];
        value = Value{};
        value.kind = Value::Utf8;
        value.utf8 = text;
    }

    Written write() override
    {
        // Text values in UTF-8 first: one holding a NUL character cannot be sent, and refuses
        // its row alone.
        for (std::size_t i = 0; i < values_.size(); ++i) {
            Value& value = values_[i];
            if (value.kind == Value::Text) {
                value.converted = value.text->toUtf8();
                value.utf8 = value.converted;
            }
            if (value.kind != Value::Null && value.kind != Value::Number &&
                value.utf8.contains('\0')) {
                clear();
                throw EngineError(ErrorKind::BadValue,
                                  QStringLiteral("В значении поля %1 есть нулевой символ; такой "
                                                 "текст не может быть записан в базу данных на "
                                                 "сервере")
                                      .arg(QString::fromUtf8(table_.fields[i].name)));
            }
        }
        if (uniqueKey_ && !takeKey(values_[std::size_t(table_.keyField)])) {
            clear();
            return Written::DuplicateKey;
        }
        appendNumber(buffer_, rows_++);
        for (const Value& value : values_) {
            buffer_.append('\t');
            if (value.kind == Value::Null)
                buffer_.append("\\N", 2);
            else if (value.kind == Value::Number)
                appendNumber(buffer_, value.number);
            else
                appendEscaped(buffer_, value.utf8);
        }
        buffer_.append('\n');
        clear();
        if (buffer_.size() >= copyPiece)
            send();
        return Written::Stored;
    }

    qint64 existingRows() override
    {
        return value(QStringLiteral("SELECT count(*) FROM %1").arg(tableName_), {}).toLongLong();
    }

    void removeExistingRows() override
    {
        QSqlQuery query(connection_.sql());
        if (!query.exec(QStringLiteral("DELETE FROM %1").arg(tableName_)))
            engine_.fail(query, displayName_);
        heldInts_.clear();
        heldTexts_.clear();
        heldKnown_ = true;
    }

    void noteHeldRows() override
    {
        // The rows written wait in the staging table until the job commits: the table holds
        // only the rows it held before.
        if (uniqueKey_)
            learnHeldKeys();
    }

    bool heldKey(const QVariant& key) override
    {
        if (uniqueKey_) {
            learnHeldKeys();
            return textKey_ ? heldTexts_.contains(key.toString())
                            : heldInts_.contains(key.toLongLong());
        }
        return !value(
                    QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ? LIMIT 1")
                        .arg(tableName_, quoted(table_.fields[std::size_t(table_.keyField)].name)),
                    {key})
                    .isNull();
    }

    std::vector<std::pair<qint64, QVariant>> copiesOfHeldRows(int keyField) override
    {
        send();
        // A row's text compares every field at once, a blank one included, and can be hashed.
        QStringList staged;
        QStringList held;
        for (const FieldDef& field : table_.fields) {
            staged << QStringLiteral("s.") + quoted(field.name);
            held << QStringLiteral("h.") + quoted(field.name);
        }
        QSqlQuery query(connection_.sql());
        query.setForwardOnly(true);
        if (!query.exec(QStringLiteral("SELECT s.kartoteka_place, s.%1 FROM pg_temp.%2 s WHERE "
                                       "ROW(%3)::text IN (SELECT ROW(%4)::text FROM %5 h) "
                                       "ORDER BY s.kartoteka_place")
                            .arg(quoted(table_.fields[std::size_t(keyField)].name), staging_,
                                 staged.join(u", "), held.join(u", "), tableName_)))
            engine_.fail(query, displayName_);
        std::vector<std::pair<qint64, QVariant>> copies;
        while (query.next())
            copies.emplace_back(query.value(0).toLongLong(), query.value(1));
        return copies;
    }

    void commit() override
    {
        send();
        run(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM pg_temp.%3 ORDER BY "
                           "kartoteka_place")
                .arg(tableName_, columns_, staging_));
        run(QStringLiteral("DROP TABLE pg_temp.%1").arg(staging_));
    }

private:
    struct Value {
        enum Kind { Null, Number, Text, Utf8 };
        Kind kind = Null;
        qint64 number = 0;
        const QString* text = nullptr;
        QByteArrayView utf8;
        QByteArray converted; // a QString's UTF-8, while the row is written
    };

    // Runs a statement of the writer's own without values; a failure names the table.
    void run(const QString& sql)
    {
        QSqlQuery query(connection_.sql());
        if (!query.exec(sql))
            engine_.fail(query, displayName_);
    }

    QVariant value(const QString& sql, const QVariantList& binds)
    {
        QSqlQuery& query = engine_.statement(sql);
        for (const QVariant& bind : binds)
            query.addBindValue(bind);
        engine_.exec(query, displayName_);
        const QVariant found = query.next() ? query.value(0) : QVariant();
        query.finish();
        return found;
    }

    // The keys the table holds, once (the lock keeps them so); every key written is checked
    // against them and against the keys written before it, as the unique index would.
    void learnHeldKeys()
    {
        if (heldKnown_)
            return;
        heldKnown_ = true;
        QSqlQuery query(connection_.sql());
        query.setForwardOnly(true);
        if (!query.exec(
                QStringLiteral("SELECT %1 FROM %2")
                    .arg(quoted(table_.fields[std::size_t(table_.keyField)].name), tableName_)))
            engine_.fail(query, displayName_);
        while (query.next()) {
            if (textKey_)
                heldTexts_.insert(query.value(0).toString());
            else
                heldInts_.insert(query.value(0).toLongLong());
        }
    }

    // Whether the key is new to the table and to the job; if so, it is the job's from now on.
    bool takeKey(const Value& key)
    {
        learnHeldKeys();
        if (textKey_) {
            const QString text = QString::fromUtf8(key.utf8);
            if (heldTexts_.contains(text) || writtenTexts_.contains(text))
                return false;
            writtenTexts_.insert(text);
            return true;
        }
        if (heldInts_.contains(key.number) || writtenInts_.contains(key.number))
            return false;
        writtenInts_.insert(key.number);
        return true;
    }

    // Sends the rows gathered so far into the staging table, by one COPY.
    void send()
    {
        if (buffer_.isEmpty())
            return;
        PGconn* conn = connection_.native();
        if (!conn || PQstatus(conn) == CONNECTION_BAD)
            engine_.fail(QString(), QStringLiteral("соединение закрыто"), displayName_);
        if (PQtransactionStatus(conn) == PQTRANS_ACTIVE) {
            // A statement of the driver's still holds the connection: another one ends it.
            QSqlQuery settle(connection_.sql());
            settle.exec(QStringLiteral("SELECT 1"));
        }
        std::unique_ptr<PGresult, decltype(&PQclear)> result(
            PQexec(conn, copyStatement_.constData()), &PQclear);
        if (PQresultStatus(result.get()) != PGRES_COPY_IN)
            failWith(result.get());
        const bool sent = PQputCopyData(conn, buffer_.constData(), int(buffer_.size())) == 1 &&
                          PQputCopyEnd(conn, nullptr) == 1;
        buffer_.clear();
        // The COPY's own outcome comes after it, however the sending went.
        bool ok = sent;
        std::unique_ptr<PGresult, decltype(&PQclear)> failed(nullptr, &PQclear);
        while (PGresult* next = PQgetResult(conn)) {
            if (PQresultStatus(next) != PGRES_COMMAND_OK && !failed) {
                ok = false;
                failed.reset(next);
            } else {
                PQclear(next);
            }
        }
        if (failed)
            failWith(failed.get());
        if (!ok)
            engine_.fail(QString(), QString::fromUtf8(PQerrorMessage(conn)).trimmed(),
                         displayName_);
    }

    [[noreturn]] void failWith(const PGresult* result)
    {
        const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
        const char* words = result ? PQresultErrorMessage(result) : nullptr;
        QString text = QString::fromUtf8(words ? words : "").trimmed();
        if (text.isEmpty())
            text = QString::fromUtf8(PQerrorMessage(connection_.native())).trimmed();
        engine_.fail(QString::fromLatin1(state ? state : ""), text, displayName_);
    }

    PostgresEngine& engine_;
    Connection& connection_;
    const TableDef& table_;
    QString tableName_;   // quoted
    QString displayName_; // as messages name it
    QString columns_;     // the fields, quoted, in order
    QString staging_;     // the staging table, quoted
    QByteArray copyStatement_;
    std::vector<Value> values_;
    QByteArray buffer_; // COPY text not sent yet
    qint64 rows_ = 0;   // rows written: the next one's place
    bool uniqueKey_;
    bool textKey_;
    bool heldKnown_ = false;
    QSet<qint64> heldInts_;
    QSet<QString> heldTexts_;
    QSet<qint64> writtenInts_;
    QSet<QString> writtenTexts_;
};

} // namespace

std::unique_ptr<BulkWriter> makeBulkCopy(PostgresEngine& engine, Connection& connection,
                                         const TableDef& table)
{
    return std::make_unique<ServerBulkCopy>(engine, connection, table);
}

} // namespace db::postgres
