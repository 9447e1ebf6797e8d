/*
 * Drives a window whose table, control and field names all come from the Shape its derived class
 * passes in. The constructor creates both cursors and opens them before any control exists; the
 * first show builds the controls, and completeSetUp then ties them to those cursors. Adding and
 * deleting act on the history cursor, and adding also reads the inputs and the picker, so it needs
 * that set-up done.
 */
#include "HistoryForm.h"

#include "controls/DataGrid.h"
#include "controls/ErrorReport.h"
#include "controls/LookupCombo.h"
#include "controls/MessageBoxes.h"
#include "controls/Pictures.h"
#include "controls/WindowBehaviour.h"
#include "db/Field.h"
#include "db/Table.h"
#include "db/Views.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QWindow>

namespace
{

constexpr int MaxText = 255;

} // namespace

// The shape is kept by reference, so it must outlive the window.
HistoryForm::HistoryForm(const Shape& shape, QWidget* parent) : BuiltOnShow(parent), shape_(shape)
{
    auto* behaviour = new controls::WindowBehaviour(this);
    behaviour->setOuterSizeFromLayout();
    behaviour->onActivate(this, &HistoryForm::FormActivate);
    table_ = new db::Table(QString::fromLatin1(shape_.table), this);
    table_->setObjectName(QString::fromLatin1(shape_.tableObject));
    lookup_ = new db::Table(QString::fromLatin1(shape_.lookupTable), this);
    lookup_->setObjectName(QString::fromLatin1(shape_.lookupObject));
    FormCreate();
}

HistoryForm::~HistoryForm() = default;

void HistoryForm::setVisible(bool visible)
{
    if (!visible) {
        BuiltOnShow::setVisible(false);
        return;
    }
    buildWidgets();
    // A modal run blocks every window that is not its own, and Qt settles what it blocks
    // when a window is shown: a window already shown and blocked is shown anew.
    QWidget* modal = QApplication::activeModalWidget();
    QWindow* owner = modal && modal != this ? modal->windowHandle() : nullptr;
    // A widget has no window handle until its native window exists; winId() forces it, as the
    // handle is dereferenced next.
    if (!windowHandle())
        winId();
    if (windowHandle()->transientParent() != owner) {
        if (owner && isVisible())
            BuiltOnShow::setVisible(false);
        // With no other modal window running the owner is null, which drops the link left from an
        // earlier modal run.
        windowHandle()->setTransientParent(owner);
    }
    BuiltOnShow::setVisible(true);
}

template <typename T> T* HistoryForm::control(const char* name) const
{
    T* found = findChild<T*>(QString::fromLatin1(name));
    // A wrong name in the shape ends the program here, so callers use the result unchecked.
    if (!found)
        qFatal("%s has no control %s", metaObject()->className(), name);
    return found;
}

void HistoryForm::completeSetUp()
{
    setFixedSize(size());
    grid_ = control<controls::DataGrid>("DBGrid1");
    grid_->setDataSource(table_);
    picker_ = control<controls::LookupCombo>(shape_.picker);
    picker_->bind(lookup_, QStringLiteral("NUM"), QString::fromLatin1(shape_.lookupText), table_,
                  QString::fromLatin1(shape_.codeField));

    // Dialog buttons are auto-default: a focused one would take Enter away from Add.
    for (QPushButton* button : findChildren<QPushButton*>())
        button->setAutoDefault(false);
    auto* addButton = control<QPushButton>(shape_.addButton);
    addButton->setIcon(controls::picture(controls::Picture::Ok));
    addButton->setDefault(true);
    control<QPushButton>(shape_.deleteButton)
        ->setIcon(controls::picture(controls::Picture::Cancel));
    auto* exitButton = control<QPushButton>(shape_.exitButton);
    exitButton->setIcon(controls::picture(controls::Picture::Close));
    connect(exitButton, &QAbstractButton::clicked, this, &QWidget::close);
}

void HistoryForm::open()
{
    lookup_->SetActive(true);
    table_->SetActive(true);
    db::applyView(*table_, *shape_.view);
}

void HistoryForm::FormCreate()
{
    controls::runReported(this, [this] { open(); });
}

void HistoryForm::FormActivate()
{
    open();
}

void HistoryForm::add()
{
    // Values are matched by position: with a null third in the inputs, the code becomes the third
    // value.
    QVariantList values;
    for (const char* input : shape_.inputs) {
        if (input)
            values << control<QLineEdit>(input)->text().left(MaxText);
        else
            values << picker_->shownCode(); // blank when the picker shows no entry
    }
    table_->InsertRecord(values);
    // Clearing comes after the insert, so an exception there leaves the typed texts in place.
    for (const char* input : shape_.inputs) {
        if (input)
            control<QLineEdit>(input)->clear();
    }
}

void HistoryForm::deleteCurrentRow()
{
    // A viewer is refused before the question.
    table_->CheckCanModify();
    // The grid shows this same cursor, so its current row is the highlighted one.
    if (controls::confirm(this, QStringLiteral("Вы уверены, что хотите удалить эту запись?!")))
        table_->Delete();
}
