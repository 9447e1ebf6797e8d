/*
 * Saves a table, read in blocks from a TableRows, as an xlsx workbook or as CSV. saveTable()
 * creates a temporary file beside the target, has writeWorkbook() or writeCsv() fill it, and
 * renames it over the target only after an uncancelled run without error. Both writers take the
 * columns first, write the title row, and leave the paging, the progress calls and the cancelling
 * to writeRows(). Errors come back as text, empty for success, while a cancel comes through a
 * separate flag that saveTable() looks at first. A Workbook has to be closed before the rename,
 * since closing completes its file.
 */
#include "TableExport.h"

#include "db/Csv.h"
#include "db/DateText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <xlsxwriter.h>

namespace controls
{

namespace
{

constexpr int BlockRows = 1000;
// A worksheet's rows, the title row included, and the characters of one cell.
constexpr qint64 SheetRows = 1048576;
constexpr qsizetype CellCharacters = 32767;

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString cellText(const QVariant& value)
{
    return value.isValid() && !value.isNull() ? value.toString() : QString();
}

// Goes by the type the variant holds, not by what it looks like: a QString "42" is no number here,
// and neither are bool and float.
bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

// Writes the rows block by block; the writer takes the title row, then each row. False from
// the progress ends it as cancelled.
template <typename Writer>
bool writeRows(TableRows& rows, qint64 total, const SaveProgress& progress, Writer&& write)
{
    std::vector<QVariantList> block;
    qint64 written = 0;
    // The first call comes before any row is read, so a save can be cancelled at once; with a
    // total of 0 it is the only call.
    if (progress && !progress(0, total))
        return false;
    while (written < total) {
        block.clear();
        // The last block is cut to what remains: a total of 2500 is read as 1000, 1000 and 500.
        // `written` advances by the rows that really came, so after a short block the next read
        // starts where that one ended.
        rows.read(written, static_cast<int>(std::min<qint64>(BlockRows, total - written)), block);
        if (block.empty())
            break; // fewer rows than counted: another program removed some meanwhile
        for (const QVariantList& row : block)
            write(written++, row);
        if (progress && !progress(written, total))
            return false;
    }
    return true;
}

// A workbook written by libxlsxwriter into `name`.
class Workbook
{
public:
    // May leave book_ or sheet_ null, so a caller has to check made() before it uses the other
    // methods.
    explicit Workbook(const QString& name)
    {
        // Constant-memory mode needs rows in rising order, as a row already passed can no longer
        // be written: the titles go first and writeRows() only counts up.
        lxw_workbook_options options{};
        // Each row goes to the file as it is written, so that memory stays small whatever
        // the number of rows.
        options.constant_memory = LXW_TRUE;
        options.use_zip64 = LXW_TRUE;
        const QByteArray file = QFile::encodeName(name);
        book_ = workbook_new_opt(file.constData(), &options);
        if (!book_)
            return;
        sheet_ = workbook_add_worksheet(book_, nullptr);
        bold_ = workbook_add_format(book_);
        format_set_bold(bold_);
        date_ = workbook_add_format(book_);
        format_set_num_format(date_, "dd.mm.yyyy");
    }
    ~Workbook()
    {
        // Reached with a book if close() was not called, for instance when reading a row throws.
        // workbook_close() is also what frees the workbook; its error is dropped here.
        if (book_)
            workbook_close(book_);
    }
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    bool made() const { return sheet_ != nullptr; }

    void setColumns(const QList<TableColumn>& columns)
    {
        for (qsizetype c = 0; c < columns.size(); ++c) {
            const auto col = static_cast<lxw_col_t>(c);
            worksheet_set_column(sheet_, col, col, std::max(columns[c].width, 1), nullptr);
        }
        worksheet_freeze_panes(sheet_, 1, 0);
    }

    void text(lxw_row_t row, lxw_col_t col, const QString& value, lxw_format* format = nullptr)
    {
        if (value.isEmpty())
            return;
        // libxlsxwriter refuses a string over the limit, so a longer text is cut and keeps its
        // beginning.
        const QByteArray utf8 = value.left(CellCharacters).toUtf8();
        note(worksheet_write_string(sheet_, row, col, utf8.constData(), format));
    }
    void number(lxw_row_t row, lxw_col_t col, double value)
    {
        note(worksheet_write_number(sheet_, row, col, value, nullptr));
    }
    void date(lxw_row_t row, lxw_col_t col, const QDate& value)
    {
        lxw_datetime when{};
        when.year = value.year();
        when.month = value.month();
        when.day = value.day();
        note(worksheet_write_datetime(sheet_, row, col, &when, date_));
    }
    lxw_format* bold() const { return bold_; }

    // Writes the file; an error of a cell or of the file, or none.
    QString close()
    {
        // This frees the workbook whether or not it succeeds, so book_ is cleared at once;
        // otherwise the destructor would close it a second time.
        const lxw_error closed = workbook_close(book_);
        book_ = nullptr;
        if (closed != LXW_NO_ERROR && error_ == LXW_NO_ERROR)
            error_ = closed;
        return error_ == LXW_NO_ERROR ? QString() : QString::fromUtf8(lxw_strerror(error_));
    }

private:
    // Keeps the first error: later ones do not overwrite it, and writing goes on until close()
    // reports it.
    void note(lxw_error error)
    {
        if (error != LXW_NO_ERROR && error_ == LXW_NO_ERROR)
            error_ = error;
    }

    lxw_workbook* book_ = nullptr;
    lxw_worksheet* sheet_ = nullptr;
    lxw_format* bold_ = nullptr;
    lxw_format* date_ = nullptr;
    lxw_error error_ = LXW_NO_ERROR;
};

// Writes the workbook into `name`; an error text, or none.
QString writeWorkbook(TableRows& rows, const QString& name, qint64 total,
                      const SaveProgress& progress, bool* cancelled)
{
    // The title row takes one row: a total of 1048575 just fits, 1048576 is refused before the
    // workbook is created.
    if (total + 1 > SheetRows)
        return QStringLiteral("строк больше, чем вмещает лист (%1)").arg(SheetRows - 1);
    Workbook book(name);
    if (!book.made())
        return QStringLiteral("не удаётся создать книгу");
    const QList<TableColumn> columns = rows.columns();
    book.setColumns(columns);
    for (qsizetype c = 0; c < columns.size(); ++c)
        book.text(0, static_cast<lxw_col_t>(c), columns[c].title, book.bold());
    const bool done = writeRows(rows, total, progress, [&](qint64 at, const QVariantList& row) {
        const auto sheetRow = static_cast<lxw_row_t>(at + 1);
        for (qsizetype c = 0; c < row.size() && c < columns.size(); ++c) {
            const QVariant& value = row[c];
            const auto col = static_cast<lxw_col_t>(c);
            // A value that is no number in a Number column falls through and is written as text.
            if (columns[c].kind == TableColumn::Kind::Number && isNumber(value)) {
                book.number(sheetRow, col, value.toDouble());
                continue;
            }
            const QString text = cellText(value);
            if (columns[c].kind == TableColumn::Kind::Date) {
                if (const auto date = db::parseDateText(text)) {
                    book.date(sheetRow, col, *date);
                    continue;
                }
            }
            book.text(sheetRow, col, text);
        }
    });
    *cancelled = !done;
    // Runs after a cancel too, to release the workbook; saveTable() then discards the file and any
    // error text.
    return book.close();
}

// Writes CSV into the open file; an error text, or none.
QString writeCsv(TableRows& rows, QFile& file, qint64 total, const SaveProgress& progress,
                 bool* cancelled)
{
    const QList<TableColumn> columns = rows.columns();
    QStringList values;
    for (const TableColumn& column : columns)
        values << column.title;
    std::vector<bool> texts(static_cast<std::size_t>(columns.size()), true);
    bool written = file.write(csv::line(values, texts)) >= 0;
    const bool done = writeRows(rows, total, progress, [&](qint64, const QVariantList& row) {
        values.clear();
        for (qsizetype c = 0; c < columns.size(); ++c) {
            // A row shorter than the columns is filled up with blanks, so each line has as many
            // fields as the title line.
            const QVariant value = c < row.size() ? row[c] : QVariant();
            // A number is written as it is (-5 stays -5); every other value is a text.
            texts[static_cast<std::size_t>(c)] = !isNumber(value);
            values << cellText(value);
        }
        written = written && file.write(csv::line(values, texts)) >= 0;
    });
    *cancelled = !done;
    // Buffered bytes may fail to reach the file only now, so the result of flush() counts as well
    // as those of the writes.
    if (!file.flush() || !written)
        return file.errorString();
    return QString();
}

} // namespace

TableFormat formatOfFile(const QString& path)
{
    return path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive) ? TableFormat::Csv
                                                                     : TableFormat::Xlsx;
}

SaveOutcome saveTable(TableRows& rows, const QString& path, TableFormat format,
                      const SaveProgress& progress)
{
    SaveOutcome outcome;
    const QFileInfo target(path);
    if (target.isDir()) {
        outcome.error = QStringLiteral("%1 — это папка").arg(path);
        return outcome;
    }
    // Made 0600 under a name of its own beside the file asked for.
    QTemporaryFile part(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                        QStringLiteral(".XXXXXX"));
    part.setAutoRemove(true);
    if (!part.open()) {
        outcome.error =
            QStringLiteral("не удаётся создать файл в папке %1: %2")
                .arg(QDir::toNativeSeparators(target.absolutePath()), part.errorString());
        return outcome;
    }
    const qint64 total = rows.rowCount();
    bool cancelled = false;
    QString error;
    if (format == TableFormat::Csv) {
        error = writeCsv(rows, part, total, progress, &cancelled);
        part.close();
    } else {
        part.close(); // the library writes the file under its name
        error = writeWorkbook(rows, part.fileName(), total, progress, &cancelled);
    }
    if (cancelled) {
        outcome.result = SaveOutcome::Result::Cancelled;
        return outcome; // the part goes with `part`
    }
    if (!error.isEmpty()) {
        outcome.error = QStringLiteral("файл %1 не записан: %2").arg(path, error);
        return outcome;
    }
    const QByteArray from = QFile::encodeName(part.fileName());
    const QByteArray to = QFile::encodeName(target.absoluteFilePath());
    // rename() replaces an existing target in one step, and can do so because the temporary file
    // lies in the same folder. If it fails, `part` still removes its own file.
    if (std::rename(from.constData(), to.constData()) != 0) {
        outcome.error = QStringLiteral("файл %1 не записан: %2").arg(path, systemError(errno));
        return outcome;
    }
    part.setAutoRemove(false); // it is the file now
    outcome.result = SaveOutcome::Result::Saved;
    outcome.rows = total;
    return outcome;
}

} // namespace controls
