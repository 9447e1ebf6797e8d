/*
 * Builds the seven reports from the database: runReport picks a builder by kind and gives its
 * result a title. Each builder sets its columns, reads one statement through Rows and returns its
 * rows, ordered here or by the statement. A false from Rows::next() means either the end or a
 * cancel, so every builder asks cancelled() after its loop and returns nothing if it was. The
 * reports that depend on dates parse them from text and put the records whose date does not read
 * into a last group instead of dropping them. Columns have to be set before any group or total
 * line is made, since such a line is sized by them.
 */
#include "Reports.h"

#include "db/Database.h"
#include "db/DateText.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>
#include <limits>
#include <map>
#include <tuple>

namespace report
{

namespace
{

using Kind = ColumnKind;
using controls::TableColumn;

// Titles are UTF-8 literals and are decoded as such. The kind decides how ReportResult::sortBy
// reads the column's cells, so it has to match what a builder puts there.
TableColumn column(const char* title, int width, Kind kind = Kind::Text)
{
    return TableColumn{QString::fromUtf8(title), width, kind};
}

const TableColumn numberColumn = column("Табельный номер", 15, Kind::Number);
// The database field NAME goes under "Фамилия" and SURNAME under "Имя Отчество"; keep this in mind
// wherever name and surname appear below.
const TableColumn nameColumn = column("Фамилия", 25);
const TableColumn surnameColumn = column("Имя Отчество", 30);

// Runs a fixed statement with its values bound and reads its rows, telling the progress as
// it goes. False when the progress cancelled it.
class Rows
{
public:
    // The progress callback is held by reference, so it must live as long as this object; the
    // builders pass on their own parameter.
    Rows(db::Database& database, const QString& sql, const QVariantList& binds,
         const ReportProgress& progress)
        : rows_(database.engine().select(sql, binds)), progress_(progress)
    {
    }
    Rows(const Rows&) = delete;
    Rows& operator=(const Rows&) = delete;

    // The next row; false at the end or once cancelled.
    bool next()
    {
        // A cancel is final: later calls neither fetch nor ask the progress again.
        if (cancelled_)
            return false;
        // The callback is asked on every 4096th call, before that row is fetched, with the number
        // of calls so far: 4096, 8192 and so on. An empty callback is skipped, so such a run
        // cannot be cancelled.
        if (++read_ % 4096 == 0 && progress_ && !progress_(read_)) {
            cancelled_ = true;
            return false;
        }
        return rows_->next();
    }
    QVariant value(int i) const { return rows_->value(i); }
    // A null comes out as an empty text here; where null has a meaning of its own, as for codes,
    // use value().
    QString text(int i) const { return rows_->value(i).toString(); }
    bool cancelled() const { return cancelled_; }

private:
    std::unique_ptr<db::SelectedRows> rows_;
    const ReportProgress& progress_;
    qint64 read_ = 0;
    bool cancelled_ = false;
};

// A blank number stays blank; a number as a number.
QVariant numberValue(const QVariant& value)
{
    return value.isNull() ? QVariant() : QVariant(value.toLongLong());
}

// A code's reference text, or what stands for it without one.
QString codeText(const QVariant& text, const QVariant& code)
{
    // The code is tested first, since a blank code also has no joined text and would otherwise
    // look like a code without an entry.
    if (code.isNull())
        return QString();
    // Code 7 without an entry reads "(код 7 без записи)", so the value in the card stays visible.
    if (text.isNull())
        return QStringLiteral("(код %1 без записи)").arg(code.toLongLong());
    return text.toString();
}

// Computed dates are put into cells as text, like the stored ones; sortBy parses either back with
// db::parseDateText.
QString dateText(const QDate& date)
{
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

ReportRow record(QVariantList values)
{
    return ReportRow{ReportRow::Kind::Record, std::move(values)};
}

// Makes a row as wide as the table with its text in the first cell and the others null. There must
// be at least one column.
ReportRow line(ReportRow::Kind kind, const QString& text, int columns)
{
    QVariantList values(columns);
    values[0] = text;
    return ReportRow{kind, std::move(values)};
}

// Appends a group: its title line and its records.
void addGroup(ReportResult& result, const QString& title, std::vector<ReportRow>& records)
{
    // The records are moved out, so any count in the title has to be worked out by the caller
    // beforehand.
    result.rows.push_back(line(ReportRow::Kind::Group, title, int(result.columns.size())));
    std::move(records.begin(), records.end(), std::back_inserter(result.rows));
    // Moving the elements leaves their husks in the vector; clearing it lets callers fill the same
    // one for the next group.
    records.clear();
}

// The records whose date did not read, as the report's last group, if there are any.
void addUnrecognised(ReportResult& result, std::vector<ReportRow>& records)
{
    if (records.empty())
        return;
    const QString title =
        QStringLiteral("%1 (записей: %2)").arg(unrecognisedDateGroup()).arg(records.size());
    addGroup(result, title, records);
}

QString people(qint64 count)
{
    return QStringLiteral("человек: %1").arg(count);
}

// The day of a birthday in a year; 29 February on the 28th in a year without it.
QDate birthdayIn(const QDate& birthday, int year)
{
    // In a valid year only 29 February can fail here: 29.02.2000 asked for 2023 gives 28.02.2023.
    QDate day(year, birthday.month(), birthday.day());
    if (!day.isValid())
        day = QDate(year, birthday.month(), 28);
    return day;
}

const QString monthNames[] = {
    QStringLiteral("январь"),  QStringLiteral("февраль"), QStringLiteral("март"),
    QStringLiteral("апрель"),  QStringLiteral("май"),     QStringLiteral("июнь"),
    QStringLiteral("июль"),    QStringLiteral("август"),  QStringLiteral("сентябрь"),
    QStringLiteral("октябрь"), QStringLiteral("ноябрь"),  QStringLiteral("декабрь"),
};

// --- Staff list by enterprise and post ----------------------------------------------------

// The cards (first value 0), then the entries of PREDPR.DB (1) and POST.DB (2): each text of
// an enterprise or post is read once, not once for every card that names it.
const char* const staffCardsSql = "SELECT 0, \"FACTORY\", \"POST\", \"NUMBER ID\", \"NAME\", "
                                  "\"SURNAME\" FROM \"PRESCARD.DB\"";
// Goes between the cards' select and the unions, so it filters the cards alone; the reference
// entries are still read whole.
const char* const staffFactorySql = " WHERE \"FACTORY\" = ?";
// Both selects fill the cards' six places: the entry's number stands where a card has that code,
// and its text in value 4, where a card has NAME.
const char* const staffEntriesSql =
    " UNION ALL SELECT 1, \"NUM\", NULL, NULL, \"FACTORY\", NULL FROM \"PREDPR.DB\""
    " UNION ALL SELECT 2, NULL, \"NUM\", NULL, \"POST\", NULL FROM \"POST.DB\"";

// Reads cards and reference entries in one pass, resolves each distinct pair of codes to texts,
// then sorts people by integers and cuts the sorted list into groups. Codes are resolved after the
// loop, so it does not matter whether an entry arrives before or after the cards that use it.
std::optional<ReportResult> staff(db::Database& database, const ReportParameters& parameters,
                                  const ReportProgress& progress)
{
    ReportResult result;
    result.columns = {column("Предприятие", 30), column("Должность", 30), numberColumn, nameColumn,
                      surnameColumn};
    QString sql = QString::fromUtf8(staffCardsSql);
    QVariantList binds;
    if (parameters.factory != 0) {
        sql += QString::fromUtf8(staffFactorySql);
        binds << parameters.factory;
    }
    sql += QString::fromUtf8(staffEntriesSql);
    // Groups by the texts the officer reads; within a group by name. Texts are kept once each
    // and sorted by their ranks, so that a million cards sort as numbers do.
    struct Person {
        qint64 number;
        // The group is an index into groupCodes; name and surname are ids in names. None of them
        // is a rank yet.
        int group, name, surname;
    };
    // One pool for both name fields, so a single ranking after the loop serves both.
    TextRanks names;
    std::vector<Person> persons;
    // The groups by their codes (a blank code as -1; codes are not negative), and the texts.
    QHash<std::pair<qint64, qint64>, int> groupOfCodes;
    std::vector<std::pair<QVariant, QVariant>> groupCodes;
    QHash<qint64, QString> factoryTexts;
    QHash<qint64, QString> postTexts;
    Rows rows(database, sql, binds, progress);
    while (rows.next()) {
        const int kind = rows.value(0).toInt();
        if (kind == 1) {
            factoryTexts.insert(rows.value(1).toLongLong(), rows.text(4));
            continue;
        }
        if (kind == 2) {
            postTexts.insert(rows.value(2).toLongLong(), rows.text(4));
            continue;
        }
        const QVariant factoryCode = rows.value(1);
        const QVariant postCode = rows.value(2);
        const std::pair<qint64, qint64> codes{factoryCode.isNull() ? -1 : factoryCode.toLongLong(),
                                              postCode.isNull() ? -1 : postCode.toLongLong()};
        auto found = groupOfCodes.constFind(codes);
        // A new pair takes the next free index, which is the place it gets in groupCodes on the
        // following line; the two must stay in step.
        if (found == groupOfCodes.constEnd()) {
            found = groupOfCodes.insert(codes, static_cast<int>(groupCodes.size()));
            groupCodes.emplace_back(factoryCode, postCode);
        }
        persons.push_back(Person{rows.value(3).toLongLong(), *found, names.add(rows.text(4)),
                                 names.add(rows.text(5))});
    }
    if (rows.cancelled())
        return std::nullopt;
    // Each group's enterprise and post as texts.
    const auto textOf = [](const QHash<qint64, QString>& texts, const QVariant& code) {
        // A blank code gives an empty text, and a code missing from the table gives the "без
        // записи" text, which is then sorted and titled like any other.
        const auto text = code.isNull() ? texts.constEnd() : texts.constFind(code.toLongLong());
        return codeText(text == texts.constEnd() ? QVariant() : QVariant(*text), code);
    };
    // Enterprises and posts share one pool. Different code pairs can resolve to the same texts,
    // yet each keeps its own entry in groupParts.
    TextRanks parts;
    std::vector<std::pair<int, int>> groupParts;
    for (const auto& [factory, post] : groupCodes)
        groupParts.emplace_back(parts.add(textOf(factoryTexts, factory)),
                                parts.add(textOf(postTexts, post)));
    // Groups by enterprise, then post, each in the alphabet's order with a blank one last.
    const std::vector<int> partRanks = parts.ranks();
    // An empty text would rank first in the alphabet; the largest int moves it behind every real
    // rank.
    const auto partKey = [&](int id) {
        return parts.text(id).isEmpty() ? std::numeric_limits<int>::max()
                                        : partRanks[std::size_t(id)];
    };
    std::vector<int> groupOrder(groupParts.size());
    for (std::size_t g = 0; g < groupOrder.size(); ++g)
        groupOrder[g] = static_cast<int>(g);
    // Two groups with equal texts tie here and come out in no promised order, but each gets a rank
    // of its own below, so their people do not mix.
    std::sort(groupOrder.begin(), groupOrder.end(), [&](int a, int b) {
        const auto& x = groupParts[std::size_t(a)];
        const auto& y = groupParts[std::size_t(b)];
        return std::pair(partKey(x.first), partKey(x.second)) <
               std::pair(partKey(y.first), partKey(y.second));
    });
    // From the group at each place to the place of each group: if group 3 comes first,
    // groupRank[3] is 0.
    std::vector<int> groupRank(groupParts.size());
    for (std::size_t r = 0; r < groupOrder.size(); ++r)
        groupRank[std::size_t(groupOrder[r])] = static_cast<int>(r);
    // Each person's place in the order as numbers, compared without looking anything up.
    const std::vector<int> nameRanks = names.ranks();
    // The defaulted comparison goes through the members as declared: group, name, surname, number,
    // then reading position. Moving a member changes the report's order. The position makes every
    // place distinct, so a plain sort gives the same result each time.
    struct Place {
        int group, name, surname;
        qint64 number;
        std::size_t person;
        auto operator<=>(const Place&) const = default;
    };
    std::vector<Place> order;
    order.reserve(persons.size());
    for (std::size_t i = 0; i < persons.size(); ++i) {
        const Person& p = persons[i];
        order.push_back(Place{groupRank[std::size_t(p.group)], nameRanks[std::size_t(p.name)],
                              nameRanks[std::size_t(p.surname)], p.number, i});
    }
    std::sort(order.begin(), order.end());
    {
        // Place holds ranks, while the rows below need the group and text ids, so the persons
        // themselves are put in order.
        std::vector<Person> sorted;
        sorted.reserve(persons.size());
        for (const Place& place : order)
            sorted.push_back(persons[place.person]);
        persons.swap(sorted);
    }
    // Room for every person, one title per group and the total.
    result.rows.reserve(persons.size() + groupParts.size() + 1);
    std::vector<ReportRow> records;
    // The group rank leads the sort, so a group's people stand together. Each turn takes one run
    // from at to end; end is at least at + 1, so the loop moves on.
    for (std::size_t at = 0; at < persons.size();) {
        const int group = persons[at].group;
        const QString& factory = parts.text(groupParts[std::size_t(group)].first);
        const QString& post = parts.text(groupParts[std::size_t(group)].second);
        std::size_t end = at;
        for (; end < persons.size() && persons[end].group == group; ++end) {
            const Person& person = persons[end];
            records.push_back(record({factory, post, person.number, names.text(person.name),
                                      names.text(person.surname)}));
        }
        // The placeholders go into the title alone; the records keep the empty text, which sortBy
        // counts as blank.
        const QString factoryTitle =
            factory.isEmpty() ? QStringLiteral("(предприятие не указано)") : factory;
        const QString postTitle = post.isEmpty() ? QStringLiteral("(должность не указана)") : post;
        // The texts are put in by one arg() call, which does not search them again, so a "%1"
        // within an enterprise's name stays as it is.
        addGroup(result,
                 QStringLiteral("%1 — %2, %3")
                     .arg(factoryTitle, postTitle, people(static_cast<qint64>(end - at))),
                 records);
        at = end;
    }
    const auto total = static_cast<qint64>(persons.size());
    // Counts people, not rows, so the group titles are left out of it.
    result.rows.push_back(line(ReportRow::Kind::Total, QStringLiteral("Всего: ") + people(total),
                               int(result.columns.size())));
    // Code 0 stands for every enterprise, as in the filter above. Without a name the code itself
    // is shown.
    result.parameters = parameters.factory == 0 ? QStringLiteral("Предприятие: все")
                                                : QStringLiteral("Предприятие: %1")
                                                      .arg(parameters.factoryName.isEmpty()
                                                               ? QString::number(parameters.factory)
                                                               : parameters.factoryName);
    return result;
}

// --- Birthdays ------------------------------------------------------------------------------

const char* const birthdaySql = "SELECT \"NUMBER ID\", \"NAME\", \"SURNAME\", \"BIRTHDAY\" "
                                "FROM \"PRESCARD.DB\" WHERE \"BIRTHDAY\" <> ?";

// Lists the cards whose birthday falls within one stretch of days, either a calendar month or a
// number of days from today, in order of the day.
std::optional<ReportResult> birthdays(db::Database& database, const ReportParameters& parameters,
                                      const ReportProgress& progress)
{
    ReportResult result;
    result.columns = {numberColumn,
                      nameColumn,
                      surnameColumn,
                      column("Дата рождения", 14, Kind::Date),
                      column("День рождения", 14, Kind::Date),
                      column("Исполнится лет", 14, Kind::Number)};
    // A positive nextDays wins over month and year, which are then not used; zero or less selects
    // the month.
    const bool byMonth = parameters.nextDays <= 0;
    const QDate first = byMonth ? QDate(parameters.year, parameters.month, 1) : parameters.today;
    // Both ends belong to the period. For February 2024, 1 March less one day gives 29.02.2024; 7
    // days from 10.03 end on 16.03, since today is the first of them.
    const QDate last = byMonth ? first.addMonths(1).addDays(-1)
                               : parameters.today.addDays(parameters.nextDays - 1);
    struct Found {
        QDate day;
        ReportRow row;
    };
    std::vector<Found> found;
    std::vector<ReportRow> unrecognised;
    // In SQL a null BIRTHDAY does not satisfy <>, whatever is bound, so cards with a null there do
    // not reach the loop.
    Rows rows(database, QString::fromUtf8(birthdaySql), {QStringLiteral("")}, progress);
    while (rows.next()) {
        const QString text = rows.text(3);
        // A text of spaces alone counts as no date, so the card is left out and not reported as
        // unrecognised.
        if (text.trimmed().isEmpty())
            continue;
        // Reads the current row when called, so it must be used before the next rows.next(). The
        // birth date is shown as stored, not reformatted.
        const auto values = [&](const QVariant& day, const QVariant& age) {
            return QVariantList{
                rows.value(0).toLongLong(), rows.text(1), rows.text(2), text, day, age};
        };
        const auto born = db::parseDateText(text);
        if (!born) {
            unrecognised.push_back(record(values(QVariant(), QVariant())));
            continue;
        }
        // The birthday in the period: in the first day's year, or the next one.
        QDate day = birthdayIn(*born, first.year());
        // Lets a period run over New Year. For 28.12.2024 to 06.01.2025 and a birth on 03.01.1990,
        // the 2024 day is too early, so 03.01.2025 is taken and the age is 35.
        if (day < first)
            day = birthdayIn(*born, first.year() + 1);
        // The second test drops people born after the day found; one born on that very day stays,
        // with age 0.
        if (day > last || day < *born)
            continue;
        found.push_back(Found{day, record(values(dateText(day), day.year() - born->year()))});
    }
    if (rows.cancelled())
        return std::nullopt;
    // Cell 1 is NAME, so this depends on the order in the values lambda. Records equal in both
    // keep their reading order.
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        if (a.day != b.day)
            return a.day < b.day;
        return a.row.values[1].toString() < b.row.values[1].toString();
    });
    for (Found& f : found)
        result.rows.push_back(std::move(f.row));
    addUnrecognised(result, unrecognised);
    // The month is used as an index here and must be 1 to 12; for a period in days it is not
    // looked at.
    result.parameters = byMonth ? QStringLiteral("Месяц: %1 %2")
                                      .arg(monthNames[parameters.month - 1])
                                      .arg(parameters.year)
                                : QStringLiteral("С %1 по %2 (дней: %3)")
                                      .arg(dateText(first), dateText(last))
                                      .arg(parameters.nextDays);
    return result;
}

// --- Round ages and service -----------------------------------------------------------------

const char* const anniversarySql =
    "SELECT \"NUMBER ID\", \"NAME\", \"SURNAME\", \"BIRTHDAY\", \"TOTAL TENGHT\" "
    "FROM \"PRESCARD.DB\"";

// True for 20, 30, 40, 50, 55, 60 and on by tens; 10, 45 and negative differences are not round.
bool roundAge(int years)
{
    return years >= 20 && (years % 10 == 0 || years == 55);
}

// True for 5, 10, 15 and on. Zero divides by five as well, so it is excluded by the first test.
bool roundService(qint64 years)
{
    return years > 0 && years % 5 == 0;
}

// Collects round ages and round service apart and shows them as two groups. One card can stand in
// both, or in the service group and among the unrecognised dates.
std::optional<ReportResult> anniversaries(db::Database& database,
                                          const ReportParameters& parameters,
                                          const ReportProgress& progress)
{
    ReportResult result;
    result.columns = {numberColumn,
                      nameColumn,
                      surnameColumn,
                      column("Дата рождения", 14, Kind::Date),
                      column("Юбилей", 14),
                      column("Лет", 6, Kind::Number),
                      column("Дата", 12, Kind::Date)};
    std::vector<std::pair<QDate, ReportRow>> ages;
    std::vector<ReportRow> service;
    std::vector<ReportRow> unrecognised;
    Rows rows(database, QString::fromUtf8(anniversarySql), {}, progress);
    while (rows.next()) {
        const qint64 number = rows.value(0).toLongLong();
        const QString text = rows.text(3);
        const QVariant totalService = rows.value(4);
        // Tested before the birth date, because the checks below leave the row early; a card
        // without a usable date must still get its service line.
        if (!totalService.isNull() && roundService(totalService.toLongLong()))
            service.push_back(
                record({number, rows.text(1), rows.text(2), text, QStringLiteral("общий стаж"),
                        totalService.toLongLong(), QVariant()}));
        // Ends the age part only: a service line already added stays.
        if (text.trimmed().isEmpty())
            continue;
        const auto born = db::parseDateText(text);
        if (!born) {
            unrecognised.push_back(record({number, rows.text(1), rows.text(2), text,
                                           QStringLiteral("возраст"), QVariant(), QVariant()}));
            continue;
        }
        // The age reached at some time in the year, whether or not the day has passed: born in
        // 1974, year 2024, gives 50. A birth after that year gives a negative number, which
        // roundAge refuses.
        const int years = parameters.year - born->year();
        if (!roundAge(years))
            continue;
        const QDate day = birthdayIn(*born, parameters.year);
        ages.emplace_back(day, record({number, rows.text(1), rows.text(2), text,
                                       QStringLiteral("возраст"), years, dateText(day)}));
    }
    if (rows.cancelled())
        return std::nullopt;
    // By the day within the year, so ages are mixed; people with the same day keep their reading
    // order.
    std::stable_sort(ages.begin(), ages.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<ReportRow> records;
    for (auto& [day, row] : ages)
        records.push_back(std::move(row));
    // Moving the rows out does not shrink ages, so its size is still the count. This group and the
    // next are added even when empty, with a count of 0, unlike the unrecognised one.
    addGroup(result, QStringLiteral("Круглые даты возраста, %1").arg(people(ages.size())), records);
    // Longest service first. Cell 5 is the years under "Лет" and has to move with the columns.
    std::stable_sort(service.begin(), service.end(), [](const ReportRow& a, const ReportRow& b) {
        return a.values[5].toLongLong() > b.values[5].toLongLong();
    });
    const qint64 serviceCount = static_cast<qint64>(service.size());
    addGroup(result, QStringLiteral("Круглый общий стаж, %1").arg(people(serviceCount)), service);
    addUnrecognised(result, unrecognised);
    result.parameters = QStringLiteral("Год: %1").arg(parameters.year);
    return result;
}

// --- Military registration ------------------------------------------------------------------

const char* const militarySql =
    "SELECT c.\"NUMBER ID\", c.\"NAME\", c.\"SURNAME\", c.\"GROUP\", c.\"KATEGORIYA\", "
    "c.\"SOSTAV\", z.\"ZVAN\", c.\"ZVANIE\", c.\"SPECVOIN\", g.\"GODNOST\", c.\"GODNOST\", "
    "c.\"RAIVOENKOM\", c.\"UCHET\" FROM \"PRESCARD.DB\" c "
    "LEFT JOIN \"ZVANIE.DB\" z ON z.\"NUM\" = c.\"ZVANIE\" "
    "LEFT JOIN \"GODNOST.DB\" g ON g.\"NUM\" = c.\"GODNOST\" "
    "WHERE c.\"GROUP\" <> ? OR c.\"KATEGORIYA\" <> ? OR c.\"SOSTAV\" <> ? OR "
    "c.\"ZVANIE\" IS NOT NULL OR c.\"SPECVOIN\" <> ? OR c.\"GODNOST\" IS NOT NULL OR "
    "c.\"RAIVOENKOM\" <> ? OR c.\"UCHET\" <> ? "
    "ORDER BY c.\"NAME\", c.\"SURNAME\", c.\"NUMBER ID\"";

// The statement filters and orders, so rows go straight into the result, without groups or a
// total. The left joins keep a card whose code has no entry in the reference table.
std::optional<ReportResult> military(db::Database& database, const ReportParameters&,
                                     const ReportProgress& progress)
{
    ReportResult result;
    result.columns = {numberColumn,
                      nameColumn,
                      surnameColumn,
                      column("Группа учета", 12),
                      column("Категория учета", 12),
                      column("Состав", 12),
                      column("Воинское звание", 20),
                      column("Военно-учетная специальность", 16),
                      column("Годность", 20),
                      column("Райвоенкомат", 30),
                      column("Специальный учет", 16)};
    // One value for each ? in the statement's WHERE, six in all; ZVANIE and GODNOST are tested for
    // null and take none. Another compared field there needs another value here.
    const QVariantList binds(6, QStringLiteral(""));
    Rows rows(database, QString::fromUtf8(militarySql), binds, progress);
    while (rows.next()) {
        // The statement returns each reference text just before its code, 6 and 7 for ZVANIE, 9
        // and 10 for GODNOST; codeText needs both to tell a blank code from one without an entry.
        result.rows.push_back(record(
            {rows.value(0).toLongLong(), rows.text(1), rows.text(2), rows.text(3), rows.text(4),
             rows.text(5), codeText(rows.value(6), rows.value(7)), rows.text(8),
             codeText(rows.value(9), rows.value(10)), rows.text(11), rows.text(12)}));
    }
    if (rows.cancelled())
        return std::nullopt;
    result.parameters = QStringLiteral("Все, у кого заполнены сведения о воинском учете");
    return result;
}

// --- Leave in a period ----------------------------------------------------------------------

// Both leave tables, each row with its table's name; the kind through VID.DB.
const char* const leaveSql =
    "SELECT ? AS \"SOURCE\", o.\"NUM\", c.\"NAME\", c.\"SURNAME\", v.\"VID\", o.\"OTPUSK\", "
    "o.\"PERIOD\", o.\"DATAn.o.\", o.\"DATAo.o.\", o.\"OSNOVANIE\" FROM \"OTPUSK.DB\" o "
    "LEFT JOIN \"VID.DB\" v ON v.\"NUM\" = o.\"OTPUSK\" "
    "LEFT JOIN \"PRESCARD.DB\" c ON c.\"NUMBER ID\" = o.\"NUM\" "
    "UNION ALL "
    "SELECT ?, o.\"NUM\", c.\"NAME\", c.\"SURNAME\", v.\"VID\", o.\"OTPUSK\", o.\"PERIOD\", "
    "o.\"DATAn.o.\", o.\"DATAo.o.\", o.\"OSNOVANIE\" FROM \"OTPUSK1.DB\" o "
    "LEFT JOIN \"VID.DB\" v ON v.\"NUM\" = o.\"OTPUSK\" "
    "LEFT JOIN \"PRESCARD.DB\" c ON c.\"NUMBER ID\" = o.\"NUM\"";

// Gathers the leaves that touch the period by person, then writes one group for each person with
// the number of leaves and the sum of days.
std::optional<ReportResult> leave(db::Database& database, const ReportParameters& parameters,
                                  const ReportProgress& progress)
{
    ReportResult result;
    result.columns = {numberColumn,
                      nameColumn,
                      surnameColumn,
                      column("Вид отпуска", 20),
                      column("За период", 14),
                      column("Начало", 12, Kind::Date),
                      column("Окончание", 12, Kind::Date),
                      column("Дней", 6, Kind::Number),
                      column("Основание", 30),
                      column("Таблица", 12)};
    struct Person {
        QString name, surname;
        qint64 days = 0;
        std::vector<std::pair<QDate, ReportRow>> rows;
    };
    std::map<qint64, Person> byNumber; // a blank number as -1
    std::vector<ReportRow> unrecognised;
    // The names fill the two ? in the order of the selects and come back as value 0, which tells
    // which table a row is from.
    Rows rows(database, QString::fromUtf8(leaveSql),
              {QStringLiteral("OTPUSK.DB"), QStringLiteral("OTPUSK1.DB")}, progress);
    while (rows.next()) {
        const QString firstText = rows.text(7);
        const QString lastText = rows.text(8);
        // The cells follow result.columns, not the statement: the table's name moves from first to
        // last, and cell 7, the days, stays null until it can be counted.
        QVariantList values{numberValue(rows.value(1)),
                            rows.text(2),
                            rows.text(3),
                            codeText(rows.value(4), rows.value(5)),
                            rows.text(6),
                            firstText,
                            lastText,
                            QVariant(),
                            rows.text(9),
                            rows.text(0)};
        const auto first = db::parseDateText(firstText);
        const auto last = db::parseDateText(lastText);
        // With neither day readable the leave cannot be placed, so it is listed whatever the
        // period is. It then counts in nobody's group.
        if (!first && !last) {
            unrecognised.push_back(record(std::move(values)));
            continue;
        }
        // One day of the leave that reads is enough to place it in the period.
        const QDate begin = first ? *first : *last;
        const QDate end = last ? *last : *first;
        // Overlap is enough: with a period of 01.06 to 30.06, a leave from 25.05 to 10.06 is kept,
        // because it ends after the period begins and begins before it ends.
        if (end < parameters.from || begin > parameters.to)
            continue;
        // People without a number share the key -1 and so form one group together.
        const qint64 number = rows.value(1).isNull() ? -1 : rows.value(1).toLongLong();
        // Made on first use, and only after the period test, so nobody gets a group without
        // leaves.
        Person& person = byNumber[number];
        person.name = rows.text(2);
        person.surname = rows.text(3);
        // Days need both dates in the right order; otherwise the leave is listed with the cell
        // blank and adds nothing to the sum.
        if (first && last && *last >= *first) {
            // Both days count, so 01.06 to 14.06 is 14. The whole leave is counted, also the part
            // outside the period: 25.05 to 10.06 adds 17.
            const qint64 days = first->daysTo(*last) + 1;
            values[7] = days;
            person.days += days;
        }
        person.rows.emplace_back(begin, record(std::move(values)));
    }
    if (rows.cancelled())
        return std::nullopt;
    // Points into the map, whose elements stay where they are; byNumber must not lose entries
    // while these are in use.
    std::vector<std::pair<qint64, Person*>> people;
    for (auto& [number, person] : byNumber)
        people.emplace_back(number, &person);
    // The map gives the people by number, and a stable sort keeps that order among equal names.
    std::stable_sort(people.begin(), people.end(),
                     [](const auto& a, const auto& b) { return a.second->name < b.second->name; });
    std::vector<ReportRow> records;
    for (auto& [number, person] : people) {
        // By the first day, or by the last where the first did not read. Both tables' leaves are
        // mixed here.
        std::stable_sort(person->rows.begin(), person->rows.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& [day, row] : person->rows)
            records.push_back(std::move(row));
        const QString who = number < 0 ? QStringLiteral("(без табельного номера)")
                                       : QStringLiteral("%1 %2, таб. № %3")
                                             .arg(person->name, person->surname)
                                             .arg(number)
                                             .trimmed();
        // The title is finished before addGroup empties the records, so their size is still this
        // person's number of leaves.
        addGroup(result,
                 QStringLiteral("%1: отпусков %2, дней %3")
                     .arg(who)
                     .arg(records.size())
                     .arg(person->days),
                 records);
    }
    addUnrecognised(result, unrecognised);
    result.parameters = QStringLiteral("Период: с %1 по %2")
                            .arg(dateText(parameters.from), dateText(parameters.to));
    return result;
}

// --- Appointments in a period ---------------------------------------------------------------

const char* const appointmentSql =
    "SELECT n.\"NUM\", c.\"NAME\", c.\"SURNAME\", n.\"DATA\", n.\"OTDEL\", p.\"POST\", "
    "n.\"PORFFESSIYA\", n.\"TARIF\", n.\"OSNOVANIE\" FROM \"NASNACH.DB\" n "
    "LEFT JOIN \"POST.DB\" p ON p.\"NUM\" = n.\"PORFFESSIYA\" "
    "LEFT JOIN \"PRESCARD.DB\" c ON c.\"NUMBER ID\" = n.\"NUM\"";

// Lists the appointments dated within the period by day. The left joins keep a row whose card or
// post is not found, with blank names or the code in place of the post.
std::optional<ReportResult> appointments(db::Database& database, const ReportParameters& parameters,
                                         const ReportProgress& progress)
{
    ReportResult result;
    result.columns = {numberColumn,
                      nameColumn,
                      surnameColumn,
                      column("Дата", 12, Kind::Date),
                      column("Цех, отдел, участок", 30),
                      column("Профессия", 30),
                      column("Разряд, оклад", 14),
                      column("Основание", 30)};
    std::vector<std::pair<QDate, ReportRow>> found;
    std::vector<ReportRow> unrecognised;
    Rows rows(database, QString::fromUtf8(appointmentSql), {}, progress);
    while (rows.next()) {
        const QString text = rows.text(3);
        // Built before the date is parsed, since the row is needed in either list.
        ReportRow row =
            record({numberValue(rows.value(0)), rows.text(1), rows.text(2), text, rows.text(4),
                    codeText(rows.value(5), rows.value(6)), rows.text(7), rows.text(8)});
        const auto day = db::parseDateText(text);
        // Kept whatever the period is, because without a date there is no telling whether it
        // belongs.
        if (!day) {
            unrecognised.push_back(std::move(row));
            continue;
        }
        // Both ends of the period are included.
        if (*day >= parameters.from && *day <= parameters.to)
            found.emplace_back(*day, std::move(row));
    }
    if (rows.cancelled())
        return std::nullopt;
    // Appointments of the same day keep their reading order.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [day, row] : found)
        result.rows.push_back(std::move(row));
    addUnrecognised(result, unrecognised);
    result.parameters = QStringLiteral("Период: с %1 по %2")
                            .arg(dateText(parameters.from), dateText(parameters.to));
    return result;
}

// --- Cards with missing data ----------------------------------------------------------------

// Each coded field with its reference table, in the card's order.
struct CodedField {
    const char* field;
    const char* table;
    const char* number;
};
// The position here is used three times: as the bit 4 + i in the sum, as the column 4 + i of the
// result and as the index into codeLabels. A field added, removed or moved has to be changed in
// codeLabels at the same place.
const CodedField codedFields[] = {
    {"NATIONALITY", "NATION.DB", "NUM"},
    {"TRADE_UNION", "TUNION.DB", "Num"},
    {"EDUCATION", "EDUCATE.DB", "NUM"},
    {"NAME_ED", "NAME_ED.DB", "NUM"},
    {"SPETIALITY_DIP", "SPETIAL.DB", "NUM"},
    {"QUALIFICATIO_DIP", "QUALIF.DB", "NUM"},
    {"KIND_TEACH", "KIND.DB", "NUM"},
    {"POST", "POST.DB", "NUM"},
    {"POL", "POL.DB", "NUM"},
    {"FACTORY", "PREDPR.DB", "NUM"},
    {"GODNOST", "GODNOST.DB", "NUM"},
    {"ZVANIE", "ZVANIE.DB", "NUM"},
};

// Each card that lacks something, with a number whose bits say what: passport, address,
// photograph, birth date, then the entry of each coded field; and the coded fields' values.
const QString& missingDataSql()
{
    // Built on the first call and kept, as its parts are constants of this file.
    static const QString sql = [] {
        // These take bits 0 to 3 and must stay in the order of the names in missingData.
        QStringList lacking{QStringLiteral("COALESCE(c.\"PASPORT\", '') = ''"),
                            QStringLiteral("COALESCE(c.\"ADRESS\", '') = ''"),
                            QStringLiteral("COALESCE(c.\"FOTO\", '') = ''"),
                            QStringLiteral("COALESCE(c.\"BIRTHDAY\", '') = ''")};
        QStringList codes;
        // A null code is not lacking; only a code that finds no entry is. Names of tables and
        // fields cannot be bound, so they are written into the text, from the constant table
        // above.
        for (const CodedField& coded : codedFields) {
            lacking << QStringLiteral(
                           "(c.\"%1\" IS NOT NULL AND NOT EXISTS (SELECT 1 FROM \"%2\" r "
                           "WHERE r.\"%3\" = c.\"%1\"))")
                           .arg(QLatin1String(coded.field), QLatin1String(coded.table),
                                QLatin1String(coded.number));
            codes << QStringLiteral("c.\"%1\"").arg(QLatin1String(coded.field));
        }
        QStringList bits;
        // Every condition adds its own power of two, so the sum keeps them apart: lacking the
        // address (2) and the photograph (4) gives 6. POST is at index 7, so its bit is 11, worth
        // 2048.
        for (int i = 0; i < lacking.size(); ++i)
            bits << QStringLiteral("CASE WHEN %1 THEN %2 ELSE 0 END").arg(lacking[i]).arg(1 << i);
        // The WHERE repeats the same conditions, so a card returned has at least one bit set. The
        // sum is value 3 and the codes begin at value 4.
        return QStringLiteral("SELECT c.\"NUMBER ID\", c.\"NAME\", c.\"SURNAME\", %1, %2 "
                              "FROM \"PRESCARD.DB\" c WHERE %3")
            .arg(bits.join(QStringLiteral(" + ")), codes.join(QStringLiteral(", ")),
                 lacking.join(QStringLiteral(" OR ")));
    }();
    return sql;
}

// In step with codedFields, entry by entry; index 7 is POST there and "должность" here.
const QString codeLabels[] = {
    QStringLiteral("национальность"),
    QStringLiteral("профсоюз"),
    QStringLiteral("образование"),
    QStringLiteral("уч. заведение"),
    QStringLiteral("специальность"),
    QStringLiteral("квалификация"),
    QStringLiteral("вид обучения"),
    QStringLiteral("должность"),
    QStringLiteral("пол"),
    QStringLiteral("предприятие"),
    QStringLiteral("годность"),
    QStringLiteral("воинское звание"),
};

// Turns each card's bits back into words, then sorts the cards by the ranks of their names and by
// number.
std::optional<ReportResult> missingData(db::Database& database, const ReportParameters&,
                                        const ReportProgress& progress)
{
    ReportResult result;
    result.columns = {numberColumn, nameColumn, surnameColumn, column("Чего нет", 60)};
    // By bit, 0 to 3, in the order of the first four conditions in missingDataSql.
    const QString what[] = {QStringLiteral("паспорта"), QStringLiteral("адреса"),
                            QStringLiteral("фотографии"), QStringLiteral("даты рождения")};
    // By name, in the alphabet's order.
    struct Found {
        qint64 number;
        int name, surname;
        QString missing;
    };
    std::vector<Found> found;
    TextRanks names;
    Rows rows(database, missingDataSql(), {}, progress);
    while (rows.next()) {
        const qint64 lacking = rows.value(3).toLongLong();
        QStringList missing;
        for (int i = 0; i < 4; ++i) {
            if (lacking & (qint64(1) << i))
                missing << what[i];
        }
        // The two 4 + i agree by chance: the bit follows four fixed conditions, the column follows
        // three card fields and the sum. For 2049 and post code 7 the text is "паспорта, записи
        // для кода 7 (должность)".
        for (int i = 0; i < int(std::size(codedFields)); ++i) {
            if (lacking & (qint64(1) << (4 + i)))
                missing << QStringLiteral("записи для кода %1 (%2)")
                               .arg(rows.value(4 + i).toLongLong())
                               .arg(codeLabels[i]);
        }
        // Ids while reading; ranks are not settled until the last name has been added.
        const int name = names.add(rows.text(1));
        const int surname = names.add(rows.text(2));
        found.push_back(
            Found{rows.value(0).toLongLong(), name, surname, missing.join(QStringLiteral(", "))});
    }
    if (rows.cancelled())
        return std::nullopt;
    const std::vector<int> ranks = names.ranks();
    // The number settles equal names, so the order does not depend on how the rows arrived.
    std::sort(found.begin(), found.end(), [&](const Found& a, const Found& b) {
        return std::tuple(ranks[std::size_t(a.name)], ranks[std::size_t(a.surname)], a.number) <
               std::tuple(ranks[std::size_t(b.name)], ranks[std::size_t(b.surname)], b.number);
    });
    result.rows.reserve(found.size());
    for (Found& f : found)
        result.rows.push_back(
            record({f.number, names.text(f.name), names.text(f.surname), std::move(f.missing)}));
    result.parameters = QStringLiteral("Нет паспорта, адреса, фотографии, даты рождения или "
                                       "записи справочника для кода");
    return result;
}

} // namespace

// Built once and kept for the program's life, so the reference and the titles in it stay valid. A
// report needs an entry here for its title as well as a case in runReport.
const QList<ReportInfo>& allReports()
{
    static const QList<ReportInfo> reports{
        {ReportKind::Staff, QStringLiteral("Штатный список по предприятиям и должностям")},
        {ReportKind::Birthdays, QStringLiteral("Дни рождения")},
        {ReportKind::Anniversaries, QStringLiteral("Юбилеи: круглые даты возраста и стажа")},
        {ReportKind::Military, QStringLiteral("Воинский учет")},
        {ReportKind::Leave, QStringLiteral("Отпуска за период")},
        {ReportKind::Appointments, QStringLiteral("Назначения и перемещения за период")},
        {ReportKind::MissingData, QStringLiteral("Карточки с неполными данными")},
    };
    return reports;
}

// A kind that is not in the list gives a null string.
QString reportTitle(ReportKind kind)
{
    for (const ReportInfo& info : allReports()) {
        if (info.kind == kind)
            return info.title;
    }
    return QString();
}

QString unrecognisedDateGroup()
{
    return QStringLiteral("дата не распознана");
}

// Returns nothing when the progress cancelled the reading, so a caller never gets a report made of
// part of the rows. A kind matching no case gives nothing as well.
std::optional<ReportResult> runReport(db::Database& database, ReportKind kind,
                                      const ReportParameters& parameters,
                                      const ReportProgress& progress)
{
    std::optional<ReportResult> result;
    switch (kind) {
    case ReportKind::Staff:
        result = staff(database, parameters, progress);
        break;
    case ReportKind::Birthdays:
        result = birthdays(database, parameters, progress);
        break;
    case ReportKind::Anniversaries:
        result = anniversaries(database, parameters, progress);
        break;
    case ReportKind::Military:
        result = military(database, parameters, progress);
        break;
    case ReportKind::Leave:
        result = leave(database, parameters, progress);
        break;
    case ReportKind::Appointments:
        result = appointments(database, parameters, progress);
        break;
    case ReportKind::MissingData:
        result = missingData(database, parameters, progress);
        break;
    }
    // The builders leave the title empty; it is set here for all of them, and a cancelled run has
    // nothing to set it on.
    if (result)
        result->title = reportTitle(kind);
    return result;
}

} // namespace report
