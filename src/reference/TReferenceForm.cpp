/*
 * Runs a reference editor from its row of the member table. The constructor makes the cursor and
 * opens the table; once the derived window has made its layout, completeSetUp finds the controls
 * by name, gives the grid the table and connects the buttons. A click goes through the handler
 * named after the button to runCommandOf, which takes the button's command from the row and passes
 * it to run; a double-click on the grid goes to run directly. Add and Undo share lastNum_.
 */
#include "TReferenceForm.h"

#include "controls/DataGrid.h"
#include "controls/ErrorReport.h"
#include "controls/Handlers.h"
#include "controls/MessageBoxes.h"
#include "controls/Pictures.h"
#include "controls/WindowBehaviour.h"
#include "db/Field.h"
#include "db/Table.h"
#include "db/Views.h"

#include <QAbstractButton>
#include <QEvent>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>

using reference::ButtonFace;
using reference::Command;

namespace
{

// Longest input, in characters, that add takes from an edit: of 300 typed, the first 255 are used
// and the rest is dropped.
constexpr int MaxText = 255;

// Several faces share a picture: Undo serves the tool bar's Undo and the Retry kind, Cancel the
// tool bar's Clear and the Abort kind. Plain gets an empty icon, which leaves the button with its
// caption alone.
QIcon buttonPicture(ButtonFace face)
{
    using controls::Picture;
    switch (face) {
    case ButtonFace::AddPicture:
        return controls::picture(Picture::Add);
    case ButtonFace::ClearPicture:
        return controls::picture(Picture::Cancel);
    case ButtonFace::UndoPicture:
    case ButtonFace::RetryKind:
        return controls::picture(Picture::Undo);
    case ButtonFace::ExitPicture:
        return controls::picture(Picture::Exit);
    case ButtonFace::OkKind:
        return controls::picture(Picture::Ok);
    case ButtonFace::AbortKind:
        return controls::picture(Picture::Cancel);
    case ButtonFace::CloseKind:
        return controls::picture(Picture::Close);
    case ButtonFace::Plain:
        break;
    }
    return {};
}

QString editText(const QLineEdit* edit)
{
    return edit->text().left(MaxText);
}

} // namespace

TReferenceForm::TReferenceForm(reference::Member member, QWidget* parent)
    : BuiltOnShow(parent), member_(reference::member(member))
{
    auto* behaviour = new controls::WindowBehaviour(this, member_.titleBar);
    behaviour->setOuterSizeFromLayout();
    behaviour->onActivate(this, &TReferenceForm::FormActivate);
    // The cursor must exist before FormCreate, which opens it. The grid does not exist yet and
    // receives the table in completeSetUp.
    table_ = new db::Table(QString::fromLatin1(member_.table), this);
    table_->setObjectName(QString::fromLatin1(member_.cursorName));
    FormCreate();
}

TReferenceForm::~TReferenceForm() = default;

// Finds a child by object name and type. A name missing from the layout, or one borne by a control
// of another type, ends the program, so callers need no null check.
template <typename T> T* TReferenceForm::control(const char* name) const
{
    T* found = findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qFatal("%s has no control %s", metaObject()->className(), name);
    return found;
}

void TReferenceForm::completeSetUp()
{
    // Fixes the window at the size it has now, so the layout must have been applied before this
    // call.
    setFixedSize(size());
    grid_ = control<controls::DataGrid>("DBGrid1");
    grid_->setDataSource(table_);
    numEdit_ = control<QLineEdit>("NumEdit");
    textEdit_ = control<QLineEdit>(member_.textEdit);
    for (const reference::ButtonRole& role : member_.buttons) {
        // Unused places in the row have a null name: the speciality editor fills two of the four.
        if (role.name)
            setUpButton(role);
    }
    controls::connectHandler(grid_, &controls::DataGrid::gridDoubleClicked, this,
                             &TReferenceForm::DBGrid1DblClick);
}

void TReferenceForm::setUpButton(const reference::ButtonRole& role)
{
    auto* button = control<QAbstractButton>(role.name);
    button->setIcon(buttonPicture(role.face));
    if (auto* push = qobject_cast<QPushButton*>(button)) {
        // Only an OK-kind button answers Enter; the others are pressed by the mouse or Space.
        push->setAutoDefault(false);
        push->setDefault(role.face == ButtonFace::OkKind);
    }
    // The filter is needed only where hints are held back; elsewhere tool tips take their usual
    // course.
    if (!member_.showsHints)
        button->installEventFilter(this);
    using Handler = void (TReferenceForm::*)();
    // Maps the button names of the member table to their handlers. A new name there needs an entry
    // here as well, or building that window ends in the qFatal below.
    static const struct {
        const char* button;
        Handler handler;
    } handlers[] = {
        {"AddBtn", &TReferenceForm::AddBtnClick},
        {"AddButton", &TReferenceForm::AddButtonClick},
        {"CancelBtn", &TReferenceForm::CancelBtnClick},
        {"CanselBtn", &TReferenceForm::CanselBtnClick},
        {"RefreshBtn", &TReferenceForm::RefreshBtnClick},
        {"DelBtn", &TReferenceForm::DelBtnClick},
        {"CloseBtn", &TReferenceForm::CloseBtnClick},
        {"CloseButton", &TReferenceForm::CloseButtonClick},
        {"EndBtn", &TReferenceForm::EndBtnClick},
    };
    for (const auto& [name, handler] : handlers) {
        if (qstrcmp(name, role.name) == 0) {
            controls::connectHandler(button, &QAbstractButton::clicked, this, handler);
            return;
        }
    }
    qFatal("%s: no handler for %s", metaObject()->className(), role.name);
}

// Looks the command up at each click, so one handler serves different commands: CloseBtn runs
// CloseWindow in the VID.DB editor but Exit in the POST.DB one.
void TReferenceForm::runCommandOf(const char* button)
{
    for (const reference::ButtonRole& role : member_.buttons) {
        if (role.name && qstrcmp(role.name, button) == 0)
            run(role.command);
    }
}

void TReferenceForm::AddBtnClick()
{
    runCommandOf("AddBtn");
}

void TReferenceForm::AddButtonClick()
{
    runCommandOf("AddButton");
}

void TReferenceForm::CancelBtnClick()
{
    runCommandOf("CancelBtn");
}

void TReferenceForm::CanselBtnClick()
{
    runCommandOf("CanselBtn");
}

void TReferenceForm::RefreshBtnClick()
{
    runCommandOf("RefreshBtn");
}

void TReferenceForm::DelBtnClick()
{
    runCommandOf("DelBtn");
}

void TReferenceForm::CloseBtnClick()
{
    runCommandOf("CloseBtn");
}

void TReferenceForm::CloseButtonClick()
{
    runCommandOf("CloseButton");
}

void TReferenceForm::EndBtnClick()
{
    runCommandOf("EndBtn");
}

bool TReferenceForm::eventFilter(QObject* watched, QEvent* event)
{
    // The hint texts are set on the buttons, but this window does not show them.
    if (event->type() == QEvent::ToolTip && !member_.showsHints)
        return true;
    return QDialog::eventFilter(watched, event);
}

void TReferenceForm::openTable()
{
    table_->SetActive(true);
    // A table without a view of its own keeps its columns as they are.
    if (const db::View* view = db::views::reference(QString::fromLatin1(member_.table)))
        db::applyView(*table_, *view);
}

void TReferenceForm::FormCreate()
{
    controls::runReported(this, [this] { openTable(); });
}

// Opens the table again after Exit has closed it; the window is only hidden then and may be shown
// once more.
void TReferenceForm::FormActivate()
{
    openTable();
}

void TReferenceForm::DBGrid1DblClick()
{
    run(member_.gridDoubleClick);
}

void TReferenceForm::run(Command command)
{
    switch (command) {
    case Command::None:
        break;
    case Command::Add:
        add();
        break;
    case Command::Clear:
        clear();
        break;
    case Command::UndoLastAddition:
        undoLastAddition();
        break;
    case Command::DeleteCurrentRow:
        deleteCurrentRow();
        break;
    case Command::Exit:
        exit();
        break;
    case Command::CloseWindow:
        hide();
        break;
    }
}

// Adds a row from the two inputs. If "7" is typed and NUM 7 is in the table, lastNum_ becomes "7",
// the message appears, nothing is inserted and both inputs are emptied; Undo then looks for row 7.
void TReferenceForm::add()
{
    table_->CheckCanModify(); // a viewer is refused before any check of the input
    const QString number = editText(numEdit_);
    const QString text = editText(textEdit_);
    // Only both inputs empty is refused: a number without a text, or a text without a
    // number, goes on to the table.
    if (number.isEmpty() && text.isEmpty()) {
        controls::showErrorBox(this, QStringLiteral("Данные не были введены!"));
        return;
    }
    // Replaced before the duplicate test, whatever its outcome, so that Undo after
    // "Запись существует!" offers the row that was there before.
    if (member_.keepsLastNum)
        lastNum_ = number;
    // FindKey is given only a value, so the index has to be on NUM for it to be compared with the
    // number.
    table_->SetIndexFieldNames(QStringLiteral("NUM"));
    if (table_->FindKey(number))
        controls::showErrorBox(this, QStringLiteral("Запись существует!"));
    else
        table_->InsertRecord({number, text});
    // Reached after a duplicate as well as after an insertion; only the refusal of two empty
    // inputs returns earlier and leaves them alone.
    clear();
}

void TReferenceForm::clear()
{
    numEdit_->clear();
    textEdit_->clear();
}

// Finds the row by lastNum_, not by the highlight, and moves the cursor to it so that Delete takes
// that row. Once it is gone, a second Undo finds nothing and returns without a question, since
// lastNum_ keeps its value.
void TReferenceForm::undoLastAddition()
{
    table_->SetIndexFieldNames(QStringLiteral("NUM"));
    if (!table_->FindKey(lastNum_))
        return;
    table_->CheckCanModify(); // a viewer is refused before the question
    if (controls::confirm(this, QStringLiteral("Вы уверены, что хотите удалить эту запись?!")))
        table_->Delete();
}

void TReferenceForm::deleteCurrentRow()
{
    table_->CheckCanModify(); // a viewer is refused before the question
    if (controls::confirm(this, QStringLiteral("Вы уверены, что хотите удалить эту запись?!")))
        table_->Delete();
}

// Unlike CloseWindow, closes the table before hiding, so the next activation opens it afresh and
// applies its view again.
void TReferenceForm::exit()
{
    table_->SetActive(false);
    hide();
}
