/*
 * Runs the main window: a fixed strip of menu and buttons from which the program's other windows
 * are opened. The constructor builds the form, lets the caption follow the database connection,
 * sets the icons and the size, and ties the commands to their handlers. Nearly every handler asks
 * windows_ for a window by its type and passes it on to be shown; adding a card, printer setup and
 * exit take steps of their own. Closing this window ends the program.
 */
#include "TForm1.h"

#include "Windows.h"
#include "card/TDelForm.h"
#include "card/TEditForm.h"
#include "card/TNasnForm.h"
#include "card/TTabbedNotebookDlg1.h"
#include "controls/Handlers.h"
#include "controls/Pictures.h"
#include "controls/WindowBehaviour.h"
#include "controls/WindowRef.h"
#include "db/Database.h"
#include "journal/TJournalForm.h"
#include "print/PrinterSetupDialog.h"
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
#include "ui_TForm1.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QTabWidget>

namespace
{

// In pixels. The height leaves out the menu bar, which is added when the window's size is fixed.
constexpr int clientWidth = 628;
constexpr int clientHeight = 57;

} // namespace

TForm1::TForm1(const app::Windows& windows, QWidget* parent)
    : QMainWindow(parent), windows_(windows), ui_(std::make_unique<Ui::TForm1>())
{
    // Has to come first: the title, buttons and menu bar used below exist only from here on.
    ui_->setupUi(this);
    new controls::WindowBehaviour(this);
    // While the server is out of reach the caption says so; the program tries again meanwhile.
    const QString caption = windowTitle();
    // The caption is captured by value, since the lambda outlives the constructor. Starting from
    // the plain title each time keeps the suffix from piling up when the connection is lost
    // repeatedly.
    const auto showConnection = [this, caption](bool disconnected) {
        setWindowTitle(disconnected ? caption + QStringLiteral(" — нет связи с сервером")
                                    : caption);
    };
    // With this window as the context object, Qt drops the connection when the window is
    // destroyed, so the lambda cannot run on a dead one.
    connect(&db::ConnectionStatus::instance(), &db::ConnectionStatus::changed, this,
            showConnection);
    // The signal tells of changes; a connection already lost before this point is shown by this
    // direct call.
    showConnection(db::ConnectionStatus::instance().disconnected());

    const struct {
        QAbstractButton* button;
        controls::Picture picture;
    } pictures[] = {
        {ui_->Add1Btn, controls::Picture::AddCard},
        {ui_->Edit1Btn, controls::Picture::EditCard},
        {ui_->Del1Btn, controls::Picture::DeleteCard},
        {ui_->Close1Btn, controls::Picture::Exit},
        {ui_->EducateBtn, controls::Picture::Education},
        {ui_->NameEdBtn, controls::Picture::Institution},
        {ui_->NationalBtn, controls::Picture::Nationality},
        {ui_->PostBtn, controls::Picture::Post},
        {ui_->QualifBtn, controls::Picture::Qualification},
        {ui_->SpetialBtn, controls::Picture::Speciality},
        {ui_->PredprBtn, controls::Picture::Enterprise},
        {ui_->SearchBtn, controls::Picture::Search},
        {ui_->PrintSetupBtn, controls::Picture::PrintSetup},
        {ui_->PrintBtn, controls::Picture::Print},
    };
    for (const auto& [button, picture] : pictures)
        button->setIcon(controls::picture(picture));

    // The client area below the menu bar keeps its size; the window cannot be resized or
    // maximised.
    ui_->ClientArea->setFixedSize(clientWidth, clientHeight);
    // A menu bar may wrap its items onto more rows when it is narrow, so its height is asked for
    // at this very width. A bar of 25 pixels gives a window of 628 by 82.
    setFixedSize(clientWidth, ui_->MainMenu1->heightForWidth(clientWidth) + clientHeight);
    move(80, 2);

    connectCommands();
}

// Defined here because deleting ui_ needs the complete Ui::TForm1, which ui_TForm1.h supplies to
// this file.
TForm1::~TForm1() = default;

// The menu bar belongs to this window: callers may use it while the window lives but must not
// delete it.
QMenuBar* TForm1::MainMenu1() const
{
    return ui_->MainMenu1;
}

QWidget* TForm1::Panel1() const
{
    return ui_->Panel1;
}

// Either pointer may be null, for a command that has just a menu item or just a button; the
// missing side is skipped. Both sides get the same handler.
void TForm1::connectCommand(QAction* item, QAbstractButton* button, void (TForm1::*handler)())
{
    if (item)
        controls::connectHandler(item, &QAction::triggered, this, handler);
    if (button)
        controls::connectHandler(button, &QAbstractButton::clicked, this, handler);
}

void TForm1::connectCommands()
{
    // A menu item and a tool-bar button on one row do exactly the same. Help does nothing.
    connectCommand(ui_->AddItem, ui_->Add1Btn, &TForm1::Add1BtnClick);
    connectCommand(ui_->EditItem, ui_->Edit1Btn, &TForm1::Edit1BtnClick);
    connectCommand(ui_->DelItem, ui_->Del1Btn, &TForm1::Del1BtnClick);
    connectCommand(ui_->ExitItem, ui_->Close1Btn, &TForm1::Close1BtnClick);
    connectCommand(ui_->TotalItem, nullptr, &TForm1::TotalItemClick);
    connectCommand(ui_->CopyItem, nullptr, &TForm1::CopyItemClick);
    connectCommand(ui_->JournalItem, nullptr, &TForm1::JournalItemClick);
    // Printer setup takes two rows because its item and its button differ: the button goes on to
    // open the print window, the item does not.
    connectCommand(ui_->PrintSetupItem, nullptr, &TForm1::PrintSetupItemClick);
    connectCommand(nullptr, ui_->PrintSetupBtn, &TForm1::PrintSetupBtnClick);
    connectCommand(ui_->PrintItem, ui_->PrintBtn, &TForm1::PrintBtnClick);
    connectCommand(ui_->T2Item, nullptr, &TForm1::T2ItemClick);
    connectCommand(ui_->ReportsItem, nullptr, &TForm1::ReportsItemClick);
    connectCommand(ui_->EducateItem, ui_->EducateBtn, &TForm1::EducateBtnClick);
    connectCommand(ui_->NameEdItem, ui_->NameEdBtn, &TForm1::NameEdBtnClick);
    connectCommand(ui_->NationalItem, ui_->NationalBtn, &TForm1::NationalBtnClick);
    connectCommand(ui_->PostItem, ui_->PostBtn, &TForm1::PostBtnClick);
    connectCommand(ui_->QualifItem, ui_->QualifBtn, &TForm1::QualifBtnClick);
    connectCommand(ui_->SpetialItem, ui_->SpetialBtn, &TForm1::SpetialBtnClick);
    connectCommand(ui_->PredprItem, ui_->PredprBtn, &TForm1::PredprBtnClick);
    connectCommand(ui_->VidItem, nullptr, &TForm1::VidItemClick);
    connectCommand(ui_->NasnItem, nullptr, &TForm1::NasnItemClick);
    connectCommand(ui_->VoinItem, nullptr, &TForm1::VoinItemClick);
    connectCommand(ui_->GodnItem, nullptr, &TForm1::GodnItemClick);
    connectCommand(nullptr, ui_->SearchBtn, &TForm1::SearchBtnClick);
}

void TForm1::showWindow(QWidget* window)
{
    // The qualifier is needed: a bare showWindow would find this member and call itself without
    // end.
    controls::showWindow(window);
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // The base class handles the event first, so that the accepted flag read below is its final
    // answer. A refused close leaves the program running.
    QMainWindow::closeEvent(event);
    // The other windows are top-level windows of their own; the program ends with this one
    // whatever else is still shown.
    if (event->isAccepted())
        QCoreApplication::quit();
}

void TForm1::Add1BtnClick()
{
    // Kept under its own type, since prepareForAdding has to be called before the window is shown
    // and a QWidget pointer does not offer it.
    TTabbedNotebookDlg1* dialog = windows_.get<TTabbedNotebookDlg1>();
    dialog->prepareForAdding();
    controls::showWindow(dialog);
}

void TForm1::Edit1BtnClick()
{
    // The type alone picks the window. Its header must be included above, or the compiler could
    // not turn the pointer into a QWidget.
    showWindow(windows_.get<TEditForm>());
}

void TForm1::Del1BtnClick()
{
    showWindow(windows_.get<TDelForm>());
}

void TForm1::Close1BtnClick()
{
    // Goes through closeEvent, so this command ends the program by the same path as the window's
    // own close button.
    close();
}

void TForm1::TotalItemClick()
{
    showWindow(windows_.get<TTotalForm>());
}

void TForm1::CopyItemClick()
{
    showWindow(windows_.get<TCopyForm>());
}

// Shared by the menu item and the button. The dialog lives on the stack and is gone on return,
// before its parent could delete it.
void TForm1::runPrinterSetup()
{
    // The printer and page chosen there become the program's printer; the result is not
    // needed.
    print::PrinterSetupDialog dialog(windows_.printer().device(), this);
    dialog.setObjectName(QStringLiteral("BasePrinterSetupDialog"));
    // Blocks until the dialog is closed, so whatever the caller does next comes after the choice.
    dialog.exec();
}

void TForm1::PrintSetupItemClick()
{
    runPrinterSetup();
}

void TForm1::PrintSetupBtnClick()
{
    runPrinterSetup();
    // Reached whether the dialog was confirmed or cancelled, as its result is dropped.
    showWindow(windows_.get<TPrintForm>());
}

// Opens the same window as PrintSetupBtnClick, without the printer dialog before it.
void TForm1::PrintBtnClick()
{
    showWindow(windows_.get<TPrintForm>());
}

void TForm1::T2ItemClick()
{
    showWindow(windows_.get<TT2Form>());
}

void TForm1::ReportsItemClick()
{
    showWindow(windows_.get<TReportForm>());
}

void TForm1::JournalItemClick()
{
    showWindow(windows_.get<TJournalForm>());
}

// A further window takes the same parts: its header, a handler like this one and a row in
// connectCommands, without which no command leads to it.
void TForm1::EducateBtnClick()
{
    showWindow(windows_.get<TEdForm>());
}

void TForm1::NameEdBtnClick()
{
    showWindow(windows_.get<TNameEdForm>());
}

void TForm1::NationalBtnClick()
{
    showWindow(windows_.get<TNationForm>());
}

void TForm1::PostBtnClick()
{
    showWindow(windows_.get<TPostForm>());
}

void TForm1::QualifBtnClick()
{
    showWindow(windows_.get<TQualifForm>());
}

void TForm1::SpetialBtnClick()
{
    showWindow(windows_.get<TSpetialForm>());
}

void TForm1::PredprBtnClick()
{
    showWindow(windows_.get<TPredprForm>());
}

void TForm1::VidItemClick()
{
    showWindow(windows_.get<TVidForm>());
}

void TForm1::NasnItemClick()
{
    showWindow(windows_.get<TNasnForm>());
}

void TForm1::VoinItemClick()
{
    showWindow(windows_.get<TVoinForm>());
}

void TForm1::GodnItemClick()
{
    showWindow(windows_.get<TGodnForm>());
}

void TForm1::SearchBtnClick()
{
    // Not to be confused with TTabbedNotebookDlg1, which adds cards. Both are widgets, so the
    // wrong one would compile and open the wrong window.
    showWindow(windows_.get<TTabbedNotebookDlg>());
}
