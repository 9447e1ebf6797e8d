#include "Windows.h"

#include "TForm1.h"
#include "card/TDelForm.h"
#include "card/TEditForm.h"
#include "card/TNasnForm.h"
#include "card/TOtpuskForm.h"
#include "card/TTabbedNotebookDlg1.h"
#include "controls/MessageBoxes.h"
#include "db/Database.h"
#include "db/Error.h"
#include "db/StatementWatch.h"
#include "db/Table.h"
#include "journal/TJournalForm.h"
#include "print/ProgramPrinter.h"
#include "print/TPrintForm.h"
#include "print/TT2Form.h"
#include "reference/TEdForm.h"
#include "reference/TGodnForm.h"
#include "reference/TNameEdForm.h"
#include "reference/TNationForm.h"
#include "reference/TPostForm.h"
#include "reference/TPredprForm.h"
#include "reference/TQualifForm.h"
#include "reference/TSpetialForm.h"
#include "reference/TVidForm.h"
#include "reference/TVoinForm.h"
#include "report/TReportForm.h"
#include "search/TTabbedNotebookDlg.h"
#include "search/TTotalForm.h"
#include "transfer/TCopyForm.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QScopeGuard>
#include <memory>

namespace app
{

namespace
{

// Opens the alias the windows' tables are on. When it cannot be opened, says so once, with
// where the alias points and what to do, and gives back the engine's text, which every
// window's creation handler meets again.
QString openAlias()
{
    const QString alias = QStringLiteral("s");
    // A file of an older program gets its search index on this first start: a window says
    // how far that has come when it takes a while.
    std::unique_ptr<QProgressDialog> progress;
    db::Database::setIndexProgress([&progress](qint64 done, qint64 total) {
        if (!progress) {
            progress = std::make_unique<QProgressDialog>();
            progress->setWindowTitle(controls::applicationTitle());
            progress->setLabelText(QStringLiteral("Построение указателя для поиска карточек…"));
            progress->setCancelButton(nullptr);
            progress->setWindowModality(Qt::ApplicationModal);
            progress->setMinimumDuration(500);
            progress->setRange(0, 1000);
        }
        progress->setValue(total > 0 ? static_cast<int>(done * 1000 / total) : 1000);
    });
    const auto noProgress = qScopeGuard([] { db::Database::setIndexProgress({}); });
    try {
        const auto database = db::Database::forAlias(alias);
        for (const QString& warning : database->engine().openingWarnings())
            controls::showSystemMessage(controls::applicationTitle(), warning);
        return {};
    } catch (const db::Error& error) {
        // When the alias file itself cannot be read, the alias names no folder: the engine's
        // text then says which file and line are at fault, and that file is what to mend.
        QString advice;
        try {
            advice = QStringLiteral("Не удаётся открыть базу данных \"%1\" в папке %2:\n%3\n\n"
                                    "Проверьте, что эта папка существует и доступна для записи, "
                                    "или укажите другую папку для \"%1\" в файле %4 и "
                                    "запустите программу снова.")
                         .arg(alias, db::Database::aliasDirectory(alias), error.text(),
                              db::Database::aliasFile());
        } catch (const db::Error&) {
            advice = QStringLiteral("Не удаётся открыть базу данных \"%1\":\n%2\n\n"
                                    "Исправьте файл %3 и запустите программу снова.")
                         .arg(alias, error.text(), db::Database::aliasFile());
        }
        controls::showErrorReport(
            nullptr, advice + QStringLiteral(" До тех пор окна программы открываются без данных."));
        return error.text();
    }
}

// A statement that has run two seconds shows a window saying so, with Cancel, until it ends;
// meanwhile the program's windows are painted and the user may cancel it.
void watchLongStatements()
{
    struct Shown {
        std::unique_ptr<QProgressDialog> window;
        QElapsedTimer sinceEvents;
    };
    auto shown = std::make_shared<Shown>();
    db::setStatementWatch([shown](qint64 elapsed) {
        constexpr qint64 showAfter = 2000;
        // Often enough for the window to follow the pointer, seldom enough to cost nothing.
        constexpr qint64 eventsEvery = 50;
        if (elapsed < 0) {
            shown->window.reset();
            return false;
        }
        if (elapsed < showAfter)
            return false;
        if (!shown->window) {
            shown->window = std::make_unique<QProgressDialog>();
            shown->window->setWindowTitle(controls::applicationTitle());
            shown->window->setLabelText(QStringLiteral("Выполняется запрос к базе данных…"));
            shown->window->setCancelButtonText(QStringLiteral("Отмена"));
            shown->window->setWindowModality(Qt::ApplicationModal);
            shown->window->setRange(0, 0);
            shown->window->setMinimumDuration(0);
            shown->window->show();
            shown->sinceEvents.invalidate();
        }
        if (!shown->sinceEvents.isValid() || shown->sinceEvents.elapsed() >= eventsEvery) {
            QCoreApplication::processEvents();
            shown->sinceEvents.start();
        }
        return shown->window->wasCanceled();
    });
}

} // namespace

template <typename Window, typename... Args> void Windows::create(Args&&... args)
{
    auto window = std::make_unique<Window>(std::forward<Args>(args)...);
    order_.append(window.get());
    owned_.push_back(std::move(window));
}

Windows::Windows() : printer_(std::make_unique<print::ProgramPrinter>())
{
    watchLongStatements();
    const controls::ReportedOnce aliasReported(openAlias());
    // The order in which the creation handlers open their tables.
    create<TForm1>(*this);
    create<TDelForm>();
    create<TEditForm>(cardDialogRef_);
    create<TEdForm>();
    create<TNameEdForm>();
    create<TNationForm>();
    create<TPostForm>();
    create<TPredprForm>();
    create<TPrintForm>(*printer_);
    create<TQualifForm>();
    create<TSpetialForm>();
    create<TTotalForm>();
    create<TTabbedNotebookDlg>();
    create<TTabbedNotebookDlg1>(otpuskRef_, nasnRef_);
    cardDialogRef_.set(find<TTabbedNotebookDlg1>());
    create<TCopyForm>();
    create<TNasnForm>();
    nasnRef_.set(find<TNasnForm>());
    create<TOtpuskForm>();
    otpuskRef_.set(find<TOtpuskForm>());
    create<TVidForm>();
    create<TVoinForm>();
    create<TGodnForm>();
    create<TReportForm>(*printer_);
    create<TT2Form>(*printer_);
    create<TJournalForm>();
}

Windows::~Windows()
{
    db::setStatementWatch({});
    // The transfer window's tables go without the number applied to a subsidiary card, as
    // they do when the window closes them.
    find<TCopyForm>()->dropPendingNumber();
    // Changes typed into grids and not stored yet are stored while every window is still
    // whole, so that the rows they show follow as they do when a table is closed.
    for (QWidget* window : order_) {
        for (db::Table* table : window->findChildren<db::Table*>())
            table->StoreLeftChange();
    }
    // The last window created goes first; the printer goes after every window.
    order_.clear();
    while (!owned_.empty())
        owned_.pop_back();
}

} // namespace app
