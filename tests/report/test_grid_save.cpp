// "Сохранить как таблицу..." on the browser's and the search dialog's grids: the shown columns
// with their titles, every row of the cursor, codes as the grids show them.
#include "controls/DataGrid.h"
#include "controls/SaveAsTable.h"
#include "db/Csv.h"
#include "db/Table.h"
#include "search/TTabbedNotebookDlg.h"
#include "search/TTotalForm.h"
#include "support/ModalAnswer.h"
#include "support/TempAlias.h"

#include <QAbstractButton>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QMenu>
#include <QTimer>
#include <QtTest>

namespace
{

QString u(const char* text)
{
    return QString::fromUtf8(text);
}

QList<QStringList> csvRecords(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    csv::Reader reader(file);
    QList<QStringList> records;
    QStringList fields;
    while (reader.next(fields))
        records << fields;
    return records;
}

// The grid's column titles as it shows them.
QStringList gridTitles(controls::DataGrid* grid)
{
    QStringList titles;
    for (int c = 0; c < grid->model()->columnCount(); ++c) {
        if (!grid->isColumnHidden(c))
            titles << grid->model()->headerData(c, Qt::Horizontal).toString();
    }
    return titles;
}

} // namespace

class TestGridSave : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        alias_ = std::make_unique<TempAlias>();
        db::Table writer(QStringLiteral("PRESCARD.DB"));
        writer.Open();
        for (int n = 1; n <= 1500; ++n) {
            QVariantList v(52);
            v[0] = n;
            v[1] = 3; // NATIONALITY, a code the grids show as its number
            v[13] = n == 7 ? u("=1+1") : u("Фамилия%1").arg(n);
            v[14] = u("Имя Отчество");
            v[15] = u("01.02.1970");
            writer.InsertRecord(v);
        }
    }
    void cleanup()
    {
        closeLeftoverModals();
        alias_.reset();
    }

    void browserGrid();
    void searchGridThroughTheDialog();

private:
    std::unique_ptr<TempAlias> alias_;
};

void TestGridSave::browserGrid()
{
    TTotalForm browser;
    browser.show();
    auto* grid = browser.findChild<controls::DataGrid*>(QStringLiteral("DBGrid1"));
    QVERIFY(grid);
    QCOMPARE(grid->contextMenuPolicy(), Qt::CustomContextMenu);
    // A right click offers the command; Esc closes the menu and nothing is saved.
    QStringList offered;
    QTimer::singleShot(0, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (const QAction* action : menu->actions())
                offered << action->text();
            menu->close();
        }
    });
    emit grid->customContextMenuRequested(QPoint(10, 10));
    QCOMPARE(offered, QStringList{u("Сохранить как таблицу...")});

    const auto rows = controls::rowsOfGrid(grid);
    const QList<controls::TableColumn> columns = rows->columns();
    QStringList titles;
    for (const auto& column : columns)
        titles << column.title;
    QCOMPARE(titles, gridTitles(grid));
    QCOMPARE(titles.size(), 16);
    QCOMPARE(columns[0].kind, controls::TableColumn::Kind::Number); // NATIONALITY
    QCOMPARE(columns[2].title, u("Дата рождения"));
    QCOMPARE(columns[2].kind, controls::TableColumn::Kind::Date);
    QCOMPARE(columns[2].width, 13);

    const QString file = alias_->root() + QStringLiteral("/browser.csv");
    QCOMPARE(controls::saveTable(*rows, file, controls::TableFormat::Csv).result,
             controls::SaveOutcome::Result::Saved);
    const QList<QStringList> records = csvRecords(file);
    QCOMPARE(records.size(), 1501); // every card, not only those the grid has read
    QCOMPARE(records[0], titles);
    QCOMPARE(records[1][0], u("3"));
    QCOMPARE(records[1][2], u("01.02.1970"));
}

void TestGridSave::searchGridThroughTheDialog()
{
    TTabbedNotebookDlg search;
    search.show();
    search.findChild<QAbstractButton*>(QStringLiteral("QueryBtn"))->click();
    auto* grid = search.findChild<controls::DataGrid*>(QStringLiteral("DBGrid1"));
    QCOMPARE(grid->contextMenuPolicy(), Qt::CustomContextMenu);

    // The command as the menu runs it: the user names the file in the save dialog.
    const QString file = alias_->root() + QStringLiteral("/found.xlsx");
    ModalAnswer answer([&](QWidget* dialog) {
        auto* fileDialog = qobject_cast<QFileDialog*>(dialog);
        QVERIFY(fileDialog);
        QCOMPARE(fileDialog->acceptMode(), QFileDialog::AcceptSave);
        fileDialog->selectFile(file);
        QMetaObject::invokeMethod(fileDialog, "accept");
    });
    const auto rows = controls::rowsOfGrid(grid);
    QVERIFY(controls::saveTableAs(&search, *rows, u("Результат поиска.xlsx")));
    QCOMPARE(answer.count(), 1);
    QVERIFY(QFile::exists(file));

    // And as CSV: the nine columns of the search result with their titles, the rows found.
    const QString csvFile = alias_->root() + QStringLiteral("/found.csv");
    QCOMPARE(controls::saveTable(*rows, csvFile, controls::TableFormat::Csv).result,
             controls::SaveOutcome::Result::Saved);
    const QList<QStringList> records = csvRecords(csvFile);
    QCOMPARE(records.size(), 1501);
    QCOMPARE(records[0], gridTitles(grid));
    QCOMPARE(records[0].size(), 9);
    bool formulaGuarded = false;
    for (const QStringList& record : records)
        formulaGuarded = formulaGuarded || record.contains(u("'=1+1"));
    QVERIFY(formulaGuarded);
}

QTEST_MAIN(TestGridSave)
#include "test_grid_save.moc"
