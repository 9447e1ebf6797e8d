// One table's import: the transaction, the rows already there, and the report.
#include "Import.h"
#include "db/Database.h"
#include "db/Error.h"
#include "db/Field.h"
#include "paradox/Reader.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <optional>

namespace tool
{

namespace
{

// Clashes listed one by one; beyond these only their number is given.
constexpr qsizetype clashesShown = 20;

void noteClash(TableResult& result, const std::function<QString()>& text)
{
    if (result.clashCount++ < clashesShown)
        result.clashes << text();
}

} // namespace

// Adding rows to a table that already holds some. A row whose key the table held before the
// import is a clash (where a key may have several rows, as in the leave and appointment
// histories, a row equal in every field to one held before); any clash refuses the whole
// table, so that importing a file twice, or an overlapping one, never doubles rows. Rows of
// the file that repeat each other are refused one by one as in an empty table.
class Appending
{
public:
    Appending(db::BulkInsert& insert, const db::TableDef& def)
        : insert_(insert), def_(def),
          uniqueKey_(def.key == db::KeyKind::Unique && def.keyField >= 0)
    {
        insert_.noteHeldRows();
    }

    // A row was added at `where` of the file.
    void added(qint64 where)
    {
        if (!uniqueKey_)
            addedAt_.push_back(where);
    }

    // A row refused by the engine: "NUM = 7" when the table held its key before the import.
    std::optional<QString> clashOf(const QVariant& given)
    {
        if (!uniqueKey_)
            return std::nullopt;
        const db::FieldDef& field = def_.fields[def_.keyField];
        QVariant key;
        try {
            key = db::convertForField(field, given);
        } catch (const db::Error&) {
            return std::nullopt; // no key the table can hold
        }
        if (key.isNull() || !insert_.heldKey(key))
            return std::nullopt;
        return QStringLiteral("%1 = %2").arg(QString::fromUtf8(field.name), key.toString());
    }

    // Notes the rows added that equal a row held before, where a key may have several rows:
    // "строка 7: NUM = 12".
    void findCopies(const QString& unit, TableResult& result)
    {
        if (uniqueKey_ || addedAt_.empty())
            return;
        const int keyField = def_.keyField >= 0 ? def_.keyField : 0;
        for (const auto& [index, value] : insert_.copiesOfHeldRows(keyField)) {
            noteClash(result, [&] {
                const QString key = QStringLiteral("%1 = %2").arg(
                    QString::fromUtf8(def_.fields[keyField].name), value.toString());
                return index >= 0 && index < qint64(addedAt_.size())
                           ? QStringLiteral("%1 %2: %3").arg(unit).arg(addedAt_[index]).arg(key)
                           : key;
            });
        }
    }

    bool uniqueKey() const { return uniqueKey_; }

private:
    db::BulkInsert& insert_;
    const db::TableDef& def_;
    bool uniqueKey_;
    std::vector<qint64> addedAt_; // where each added row is in the file, in order
};

Sink::Sink(db::BulkInsert& insert, TableResult& result, const QString& unit, Appending* appending)
    : insert_(insert), result_(result), unit_(unit), appending_(appending)
{
}

void Sink::add(qint64 where, const QVariantList& values)
{
    ++result_.read;
    try {
        insert_.add(values);
        added(where);
    } catch (const db::BulkInsert::WriteFailed&) {
        throw; // the table's transaction is lost: nothing of it is imported
    } catch (const db::Error& error) {
        const int key = insert_.table().keyField;
        refused(where, key >= 0 ? values.value(key) : QVariant(), error.text());
    }
}

void Sink::addUtf8(qint64 where, const std::vector<QByteArrayView>& values)
{
    ++result_.read;
    try {
        insert_.addUtf8(values);
        added(where);
    } catch (const db::BulkInsert::WriteFailed&) {
        throw; // the table's transaction is lost: nothing of it is imported
    } catch (const db::Error& error) {
        const int key = insert_.table().keyField;
        refused(where,
                key >= 0 && std::size_t(key) < values.size() ? QString::fromUtf8(values[key])
                                                             : QVariant(),
                error.text());
    }
}

void Sink::refuse(qint64 where, const QString& why)
{
    ++result_.read;
    result_.refusedRows << QStringLiteral("%1 %2: %3").arg(unit_).arg(where).arg(why);
}

void Sink::added(qint64 where)
{
    ++result_.imported;
    if (appending_)
        appending_->added(where);
}

void Sink::refused(qint64 where, const QVariant& key, const QString& why)
{
    if (const auto clash = appending_ ? appending_->clashOf(key) : std::nullopt) {
        noteClash(result_,
                  [&] { return QStringLiteral("%1 %2: %3").arg(unit_).arg(where).arg(*clash); });
        return;
    }
    result_.refusedRows << QStringLiteral("%1 %2: %3").arg(unit_).arg(where).arg(why);
}

std::shared_ptr<db::Database> openDatabase(const Options& options)
{
    const QString file =
        db::Database::aliasDirectory(options.alias) + QLatin1Char('/') + db::Database::fileName();
    // A server's database is there already (init made it), and a dry run rolls back on it.
    bool onServer = false;
    try {
        onServer = serverAlias(options.alias).has_value();
    } catch (const db::Error& error) {
        say(QStringLiteral("kartoteka-db: ") + error.text());
        return nullptr;
    }
    if (options.dryRun && !onServer && !QFileInfo::exists(file)) {
        static QTemporaryDir scratch;
        const QString config = scratch.path() + QStringLiteral("/config");
        QDir().mkpath(config + QStringLiteral("/kartoteka"));
        const QString failure =
            db::writeAliasPath(config + QStringLiteral("/kartoteka/aliases.ini"), options.alias,
                               scratch.path() + QStringLiteral("/db"));
        if (!failure.isEmpty()) {
            say(QStringLiteral("kartoteka-db: ") + failure);
            return nullptr;
        }
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    }
    std::shared_ptr<db::Database> database;
    try {
        database = db::Database::forAlias(options.alias);
    } catch (const db::Error& error) {
        say(QStringLiteral("kartoteka-db: ") + error.text());
        return nullptr;
    }
    if (options.dryRun)
        print(QStringLiteral("Пробный прогон: ничего не записывается."));
    return database;
}

TableResult importTable(const std::shared_ptr<db::Database>& database, const db::TableDef& def,
                        const QString& source, const Options& options, const QString& unit,
                        WhenHolding holding, const std::function<void(Sink&)>& feed)
{
    TableResult result;
    result.table = QString::fromUtf8(def.name);
    result.source = source;
    try {
        db::BulkInsert insert(database, def);
        std::unique_ptr<Appending> appending;
        const qint64 existing = insert.existingRows();
        if (existing > 0) {
            if (insert.holdsOnlyFixedEntries() || options.replace) {
                insert.removeExistingRows();
            } else if (holding == WhenHolding::Append) {
                appending = std::make_unique<Appending>(insert, def);
            } else {
                result.refused = QStringLiteral("в таблице уже есть записи (%1); --replace "
                                                "заменяет их")
                                     .arg(existing);
                return result;
            }
        }
        Sink sink(insert, result, unit, appending.get());
        feed(sink);
        if (appending)
            appending->findCopies(unit, result);
        if (result.clashCount > 0) {
            result.refused =
                (appending->uniqueKey()
                     ? QStringLiteral("ключи этих строк уже есть в таблице")
                     : QStringLiteral("такие же записи, как эти строки, уже есть в таблице")) +
                QStringLiteral("; ничего не записано (--replace заменяет записи таблицы)");
            return result; // rolled back with the insert
        }
        if (!options.dryRun)
            insert.commit();
    } catch (const Interrupt&) {
        result.interrupted = true;
    } catch (const paradox::Error& error) {
        result.refused = error.text();
    } catch (const db::Error& error) {
        result.refused = error.text();
    }
    return result;
}

bool report(const TableResult& r, const Options& options)
{
    const QString from = r.source.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(r.source);
    for (const QString& warning : r.warnings)
        say(QStringLiteral("предупреждение: ") + warning);
    if (r.interrupted) {
        print(QStringLiteral("%1%2: прервано; из этой таблицы ничего не импортировано")
                  .arg(r.table, from));
        return false;
    }
    if (!r.refused.isEmpty()) {
        print(QStringLiteral("%1%2: отклонено: %3").arg(r.table, from, r.refused));
        for (const QString& clash : r.clashes)
            print(QStringLiteral("  ") + clash);
        if (r.clashCount > r.clashes.size())
            print(QStringLiteral("  и ещё: %1").arg(r.clashCount - r.clashes.size()));
        return false;
    }
    print(QStringLiteral("%1%2: прочитано %3, %4 %5, отклонено %6")
              .arg(r.table, from)
              .arg(r.read)
              .arg(options.dryRun ? QStringLiteral("будет импортировано")
                                  : QStringLiteral("импортировано"))
              .arg(r.imported)
              .arg(r.refusedRows.size()));
    for (const QString& row : r.refusedRows)
        print(QStringLiteral("  ") + row);
    return r.refusedRows.isEmpty();
}

} // namespace tool
