// The whole program under a test's hand: the real windows, offscreen, worked through the main
// menu, the buttons, the edit boxes and the grids as an officer works them. A command a line on
// standard input, one answer a line on standard output: "ok ..." or "error ...". The end of
// standard input ends the program, so a test that goes away leaves none behind.
//
//   show selection|deletion|journal   the window from the main menu, brought to the front
//   choose selection|deletion N       a click on card N's row in that window's grid
//   state selection|deletion          what the grid shows: rows, current row, selected rows
//   await selection|deletion MS STATE waits until the grid shows STATE (as `state` words it),
//                                     at most MS milliseconds; "ok <milliseconds it took>"
//   add N NAME                        card N added through the card dialog (Ins)
//   change N NAME                     card N's family name changed: selection window, Edit,
//                                     the card dialog's Edit
//   delete N                          card N deleted in the deletion window, confirmed
//   delete                            the deletion window's Delete on the card it stands on,
//                                     confirmed; "ok" and the texts of the boxes that followed
//   type selection TEXT               F2 on the grid's current cell and TEXT typed over it,
//                                     the cell editor left open
//   store selection                   Enter in the cell editor, then Down: the row is stored
//   journal                           the journal window's entries after "Показать":
//                                     officer/table/action/number, tab-separated
//
// A grid's state reads "rows=10 Иванов,20 Петров|current=20|selected=20": each row's number
// and family name in the grid's order, the current row's number and the selected rows'; with
// a cell editor open, "|editor=TEXT" follows with the text it holds.
#include "app/Application.h"
#include "app/TForm1.h"
#include "app/Windows.h"
#include "card/TDelForm.h"
#include "card/TEditForm.h"
#include "card/TTabbedNotebookDlg1.h"
#include "controls/CursorModel.h"
#include "controls/DataGrid.h"
#include "db/Dataset.h"
#include "db/Field.h"
#include "journal/TJournalForm.h"
#include "support/ModalUser.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>
#include <unistd.h>

namespace
{

// A command that cannot go on: its answer.
struct Refused {
    QString text;
};

template <typename T> T* need(T* found, const QString& what)
{
    if (!found)
        throw Refused{what + QStringLiteral(" not found")};
    return found;
}

void typeInto(QWidget* window, const char* name, const QString& text)
{
    auto* edit =
        need(window->findChild<QLineEdit*>(QString::fromLatin1(name)), QString::fromLatin1(name));
    edit->clear();
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

void click(QWidget* window, const char* name)
{
    QTest::mouseClick(need(window->findChild<QAbstractButton*>(QString::fromLatin1(name)),
                           QString::fromLatin1(name)),
                      Qt::LeftButton);
}

void bringToFront(QWidget* window)
{
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        throw Refused{window->objectName() + QStringLiteral(" did not become active")};
}

// Waits on the event loop until `done` holds, at most `deadline` milliseconds.
bool waitFor(const std::function<bool()>& done, int deadline)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done())
            loop.quit();
    });
    check.start(5);
    QTimer::singleShot(deadline, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

class Driver : public QObject
{
public:
    explicit Driver(app::Windows& windows)
        : windows_(windows), input_(STDIN_FILENO, QSocketNotifier::Read)
    {
        connect(&input_, &QSocketNotifier::activated, this, &Driver::readInput);
    }

private:
    void readInput()
    {
        char buffer[4096];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            // The test is gone or done with the program.
            input_.setEnabled(false);
            QApplication::quit();
            return;
        }
        pending_.append(buffer, got);
        // One command at a time: the next waits until this one is answered, though a command
        // runs the event loop (a modal dialog, a wait).
        input_.setEnabled(false);
        for (qsizetype end = pending_.indexOf('\n'); end >= 0; end = pending_.indexOf('\n')) {
            const QString line = QString::fromUtf8(pending_.left(end)).trimmed();
            pending_.remove(0, end + 1);
            if (!line.isEmpty())
                answer(run(line));
        }
        input_.setEnabled(true);
    }

    static void answer(const QString& text)
    {
        const QByteArray line = text.toUtf8().replace('\n', ' ') + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        std::fflush(stdout);
    }

    QString run(const QString& line)
    {
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        modals_.answerWith({});
        try {
            const QString result = command(words, line);
            if (!modals_.seen().isEmpty())
                return QStringLiteral("error unexpected: ") +
                       modals_.seen().join(QLatin1String("; "));
            return QStringLiteral("ok ") + result;
        } catch (const Refused& refused) {
            QStringList said{refused.text};
            said << modals_.seen();
            return QStringLiteral("error ") + said.join(QLatin1String("; "));
        }
    }

    QString command(const QStringList& words, const QString& line)
    {
        const QString verb = words.value(0);
        if (verb == QLatin1String("show") && words.size() == 2) {
            showWindow(words[1]);
            return {};
        }
        if (verb == QLatin1String("choose") && words.size() == 3) {
            choose(words[1], words[2]);
            return {};
        }
        if (verb == QLatin1String("state") && words.size() == 2)
            return state(grid(words[1]));
        if (verb == QLatin1String("await") && words.size() >= 4) {
            controls::DataGrid* view = grid(words[1]);
            // The state is the rest of the line: the names in it are single words.
            const QString wanted = line.section(QLatin1Char(' '), 3, -1, QString::SectionSkipEmpty);
            QElapsedTimer took;
            took.start();
            if (!waitFor([&] { return state(view) == wanted; }, words[2].toInt()))
                throw Refused{
                    QStringLiteral("after %1 ms: %2").arg(took.elapsed()).arg(state(view))};
            return QString::number(took.elapsed());
        }
        if (verb == QLatin1String("add") && words.size() == 3) {
            add(words[1], words[2]);
            return {};
        }
        if (verb == QLatin1String("change") && words.size() == 3) {
            change(words[1], words[2]);
            return {};
        }
        if (verb == QLatin1String("delete") && words.size() == 2) {
            remove(words[1]);
            return {};
        }
        if (verb == QLatin1String("delete") && words.size() == 1)
            return pressDelete().join(QLatin1String("; "));
        if (verb == QLatin1String("journal") && words.size() == 1)
            return journal();
        if (verb == QLatin1String("type") && words.size() == 3) {
            typeInCell(words[1], words[2]);
            return {};
        }
        if (verb == QLatin1String("store") && words.size() == 2) {
            storeCell(words[1]);
            return {};
        }
        throw Refused{QStringLiteral("unknown command: ") + line};
    }

    TForm1* form1() const { return windows_.get<TForm1>(); }

    QWidget* window(const QString& which) const
    {
        if (which == QLatin1String("selection"))
            return windows_.get<TEditForm>();
        if (which == QLatin1String("deletion"))
            return windows_.get<TDelForm>();
        if (which == QLatin1String("journal"))
            return windows_.get<TJournalForm>();
        throw Refused{QStringLiteral("no window ") + which};
    }

    // The grid as its window shows it; asked for through the grid, its model has the rows.
    controls::DataGrid* grid(const QString& which) const
    {
        return need(window(which)->findChild<controls::DataGrid*>(QStringLiteral("DBGrid1")),
                    which + QStringLiteral(" grid"));
    }

    QAction* menuItem(const QString& menuTitle, const QString& itemText) const
    {
        for (QAction* menu : form1()->MainMenu1()->actions()) {
            if (!menu->menu() || menu->text() != menuTitle)
                continue;
            for (QAction* item : menu->menu()->actions())
                if (item->text() == itemText)
                    return item;
        }
        throw Refused{QStringLiteral("no menu item %1/%2").arg(menuTitle, itemText)};
    }

    // The main window's menu item that shows the window, chosen as the officer chooses it.
    void showWindow(const QString& which)
    {
        bringToFront(form1());
        if (which == QLatin1String("selection"))
            menuItem(QStringLiteral("Данные"), QStringLiteral("Редактировать"))->trigger();
        else if (which == QLatin1String("deletion"))
            menuItem(QStringLiteral("Данные"), QStringLiteral("Удалить"))->trigger();
        else if (which == QLatin1String("journal"))
            menuItem(QStringLiteral("Просмотр"), QStringLiteral("Журнал изменений"))->trigger();
        else
            throw Refused{QStringLiteral("no window ") + which};
        bringToFront(window(which));
    }

    // The grid's column of a card's field; -1 when it shows none.
    static int columnOf(controls::DataGrid* view, const char* field)
    {
        controls::CursorModel* model = view->cursorModel();
        db::Dataset* cards = model->dataset();
        if (!cards || !cards->Active())
            return -1;
        return model->columnOf(cards->FieldByName(QString::fromLatin1(field)).Index());
    }

    static QString cell(controls::DataGrid* view, int row, const char* field)
    {
        const int column = columnOf(view, field);
        return column < 0 ? QString() : view->model()->index(row, column).data().toString();
    }

    static int rowOf(controls::DataGrid* view, const QString& number)
    {
        for (int row = 0; row < view->model()->rowCount(); ++row)
            if (cell(view, row, "NUMBER ID") == number)
                return row;
        return -1;
    }

    static QString state(controls::DataGrid* view)
    {
        QAbstractItemModel* model = view->model();
        QStringList rows;
        for (int row = 0; row < model->rowCount(); ++row)
            rows << cell(view, row, "NUMBER ID") + QLatin1Char(' ') + cell(view, row, "NAME");
        const QModelIndex current = view->currentIndex();
        std::set<int> selectedRows;
        for (const QModelIndex& index : view->selectionModel()->selectedIndexes())
            selectedRows.insert(index.row());
        QStringList selected;
        for (const int row : selectedRows)
            selected << cell(view, row, "NUMBER ID");
        QString shown =
            QStringLiteral("rows=%1|current=%2|selected=%3")
                .arg(rows.join(QLatin1Char(',')),
                     current.isValid() ? cell(view, current.row(), "NUMBER ID") : QString(),
                     selected.join(QLatin1Char(',')));
        if (const QLineEdit* editor = cellEditor(view))
            shown += QStringLiteral("|editor=") + editor->text();
        return shown;
    }

    static QLineEdit* cellEditor(controls::DataGrid* view)
    {
        return view->isEditingCell()
                   ? qobject_cast<QLineEdit*>(view->indexWidget(view->currentIndex()))
                   : nullptr;
    }

    // The officer types into the current cell of the window's grid and leaves the editor open.
    void typeInCell(const QString& which, const QString& text)
    {
        bringToFront(window(which));
        controls::DataGrid* view = grid(which);
        view->setFocus();
        QTest::keyClick(view, Qt::Key_F2);
        QLineEdit* editor = need(cellEditor(view), QStringLiteral("cell editor"));
        editor->selectAll();
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(c), Qt::NoModifier);
        if (editor->text() != text)
            throw Refused{QStringLiteral("the cell editor holds ") + editor->text()};
    }

    // Enter takes the editor's text into the row, and leaving the row stores it.
    void storeCell(const QString& which)
    {
        bringToFront(window(which));
        controls::DataGrid* view = grid(which);
        QTest::keyClick(need(cellEditor(view), QStringLiteral("cell editor")), Qt::Key_Return);
        QTest::keyClick(view, Qt::Key_Down);
        if (cellEditor(view) || view->dataSource()->Modified())
            throw Refused{QStringLiteral("not stored: ") + state(view)};
    }

    // A click on the card's row in the window's grid, on its family name.
    void choose(const QString& which, const QString& number)
    {
        QWidget* shown = window(which);
        bringToFront(shown);
        controls::DataGrid* view = grid(which);
        const int row = rowOf(view, number);
        if (row < 0)
            throw Refused{QStringLiteral("no card %1 in %2").arg(number, state(view))};
        const QModelIndex name = view->model()->index(row, std::max(columnOf(view, "NAME"), 0));
        view->scrollTo(name);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(name).center());
        if (!waitFor([&] { return rowOf(view, number) == view->currentIndex().row(); }, 5000))
            throw Refused{QStringLiteral("card %1 not current: %2").arg(number, state(view))};
    }

    void add(const QString& number, const QString& name)
    {
        bringToFront(form1());
        menuItem(QStringLiteral("Данные"), QStringLiteral("Добавить"))->trigger();
        auto* dialog = windows_.get<TTabbedNotebookDlg1>();
        if (!waitFor([&] { return dialog->isVisible(); }, 5000))
            throw Refused{QStringLiteral("the card dialog did not come up")};
        // Its activation opens its tables again after an Exit closed them; the officer types
        // into a window that is in front.
        bringToFront(dialog);
        typeInto(dialog, "TabNumEdit", number);
        typeInto(dialog, "NameEdit", name);
        typeInto(dialog, "SurnameEdit", QStringLiteral("Пётр Ильич"));
        typeInto(dialog, "PasportEdit", QStringLiteral("II-ЖД 123456"));
        typeInto(dialog, "AddressEdit", QStringLiteral("ул. Речная, 5"));
        click(dialog, "AddBtn");
        const bool stored = modals_.seen().isEmpty();
        click(dialog, "ExitBtn");
        if (!stored)
            throw Refused{QStringLiteral("card %1 not added").arg(number)};
    }

    void change(const QString& number, const QString& name)
    {
        showWindow(QStringLiteral("selection"));
        QWidget* selection = window(QStringLiteral("selection"));
        typeInto(selection, "NumEdit", number);
        auto* dialog = windows_.get<TTabbedNotebookDlg1>();
        bool edited = false;
        modals_.answerWith([&](QWidget* modal) {
            if (modal != dialog) {
                modal->close();
                return;
            }
            typeInto(dialog, "NameEdit", name);
            const qsizetype before = modals_.seen().size();
            click(dialog, "EditBtn");
            edited = modals_.seen().size() == before;
            click(dialog, "ExitBtn");
        });
        click(selection, "EditBtn"); // the card dialog runs modally until its Exit
        const QStringList seen = modals_.seen();
        modals_.answerWith({});
        if (!edited || seen != QStringList{QStringLiteral("TTabbedNotebookDlg1: ")})
            throw Refused{QStringLiteral("card %1 not changed: %2")
                              .arg(number, seen.join(QLatin1String("; ")))};
    }

    // The deletion window's Delete, Yes to its question: the texts of the boxes that came up
    // after the question.
    QStringList pressDelete()
    {
        QWidget* deletion = window(QStringLiteral("deletion"));
        bringToFront(deletion);
        modals_.answerWith([](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            for (QAbstractButton* button : box ? box->buttons() : QList<QAbstractButton*>())
                if (button->text() == QLatin1String("&Yes")) {
                    button->click();
                    return;
                }
            modal->close();
        });
        click(deletion, "Button1");
        const QStringList seen = modals_.seen();
        modals_.answerWith({});
        if (seen.value(0) !=
            QStringLiteral("QMessageBox: Вы уверены, что хотите удалить эту запись?!"))
            throw Refused{QStringLiteral("no question: ") + seen.join(QLatin1String("; "))};
        return seen.mid(1);
    }

    void remove(const QString& number)
    {
        showWindow(QStringLiteral("deletion"));
        choose(QStringLiteral("deletion"), number);
        const QStringList after = pressDelete();
        if (!after.isEmpty())
            throw Refused{QStringLiteral("card %1 not deleted: %2")
                              .arg(number, after.join(QLatin1String("; ")))};
        controls::DataGrid* view = grid(QStringLiteral("deletion"));
        if (rowOf(view, number) >= 0)
            throw Refused{QStringLiteral("card %1 still shown: %2").arg(number, state(view))};
    }

    QString journal()
    {
        showWindow(QStringLiteral("journal"));
        QWidget* shown = window(QStringLiteral("journal"));
        click(shown, "ShowBtn");
        controls::DataGrid* view = grid(QStringLiteral("journal"));
        QAbstractItemModel* model = view->model();
        const auto column = [&](const QString& title) {
            for (int c = 0; c < model->columnCount(); ++c)
                if (model->headerData(c, Qt::Horizontal).toString() == title)
                    return c;
            throw Refused{QStringLiteral("no journal column ") + title};
        };
        const int columns[] = {column(QStringLiteral("Кто")), column(QStringLiteral("Таблица")),
                               column(QStringLiteral("Действие")),
                               column(QStringLiteral("Таб. номер"))};
        QStringList entries;
        for (int row = 0; row < model->rowCount(); ++row) {
            QStringList values;
            for (const int c : columns)
                values << model->index(row, c).data().toString();
            entries << values.join(QLatin1Char('/'));
        }
        return entries.join(QLatin1Char('\t'));
    }

    app::Windows& windows_;
    QSocketNotifier input_;
    QByteArray pending_;
    ModalUser modals_; // answers each command's dialogs and message boxes
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    app::setUpApplication();
    app::Windows windows;
    windows.get<TForm1>()->show();
    Driver driver(windows);
    return QApplication::exec();
}
