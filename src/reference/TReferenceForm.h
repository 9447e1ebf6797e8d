#pragma once

#include "controls/BuiltOnShow.h"
#include "reference/ReferenceMembers.h"

#include <QDialog>
#include <QString>

class QAbstractButton;
class QLineEdit;

namespace controls
{
class DataGrid;
}

namespace db
{
class Table;
}

// The common behaviour of the reference table editors: each small coded table has an editor
// window of its own, a grid over the table and two inputs, a number and a text, from which
// rows are added. The members differ only in what their row of the member table says and in
// their layout.
class TReferenceForm : public controls::BuiltOnShow<QDialog>
{
    Q_OBJECT
public:
    ~TReferenceForm() override;

protected:
    // Makes the member's cursor and runs the creation handler; the member makes its controls
    // when it is first shown.
    TReferenceForm(reference::Member member, QWidget* parent);
    // Called by the member once its controls are made: finds them and connects the commands.
    void completeSetUp();

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void FormActivate();
    void DBGrid1DblClick();
    // The handlers of the family's buttons, named after them. Each runs the command that the
    // member's row gives its button: RefreshBtn undoes in most members, but deletes the
    // highlighted row in the qualification editor.
    void AddBtnClick();
    void AddButtonClick();
    void CancelBtnClick();
    void CanselBtnClick();
    void RefreshBtnClick();
    void DelBtnClick();
    void CloseBtnClick();
    void CloseButtonClick();
    void EndBtnClick();
    void runCommandOf(const char* button);

    void run(reference::Command command);
    void add();
    void clear();
    void undoLastAddition();
    void deleteCurrentRow();
    void exit();

    // Opens the table if it is closed and gives its columns the member's titles and widths.
    void openTable();
    void setUpButton(const reference::ButtonRole& role);
    template <typename T> T* control(const char* name) const;

    const reference::ReferenceMember& member_;
    db::Table* table_ = nullptr;
    controls::DataGrid* grid_ = nullptr;
    QLineEdit* numEdit_ = nullptr;
    QLineEdit* textEdit_ = nullptr;
    // The text of NumEdit at the last addition that passed the empty check; it lives as long
    // as the window and is not cleared by Exit or Undo.
    QString lastNum_;
};
