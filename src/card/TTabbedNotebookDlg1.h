#pragma once

#include "controls/BuiltOnShow.h"
#include "controls/LookupCombo.h"
#include "controls/WindowRef.h"
#include "db/Row.h"

#include <QDialog>
#include <QString>
#include <QVariantList>
#include <array>
#include <memory>
#include <optional>

class QAbstractButton;
class QTabWidget;

namespace card
{
class PhotoFileDialog;
}

namespace controls
{
class FieldMap;
class WindowBehaviour;
} // namespace controls

namespace db
{
class Table;
}

namespace Ui
{
class TTabbedNotebookDlg1;
}

// The personal card dialog: one control for every field of a card on a five-page notebook,
// its own cursor on the card table and one on each reference table behind its look-up combos.
// Adding stores the composed card as a new one, editing replaces the card opened by the
// selection window; the photograph is kept by file name.
class TTabbedNotebookDlg1 : public controls::BuiltOnShow<QDialog>
{
    Q_OBJECT
public:
    TTabbedNotebookDlg1(controls::WindowRef otpuskForm, controls::WindowRef nasnForm,
                        QWidget* parent = nullptr);
    ~TTabbedNotebookDlg1() override;

    // Turns to the first page and enables Add and Cancel, Edit disabled. What the form shows
    // stays as it is.
    void prepareForAdding();
    // Opens card `number` for editing: first page, Edit enabled, Add and Cancel disabled, the
    // card's texts in the edit boxes, its codes in the combos, its photograph's name kept and
    // the picture shown (an empty frame when it cannot be loaded). False, with the dialog in
    // the editing mode and the form as it was, when no card has the number. Throws db::Error.
    bool openForEditing(const QString& number);
    // Back to the adding mode after editing: Add and Cancel enabled, Edit disabled.
    void leaveEditing();

    QTabWidget* TabbedNotebook1() const;
    QAbstractButton* AddBtn() const;
    QAbstractButton* EditBtn() const;
    QAbstractButton* CancelBtn() const;

    // The photograph's file name that the next stored card carries.
    const QString& FotoName() const { return fotoName_; }
    // The personnel number that Add looks for; emptied when Add has stored or refused the card.
    const QString& TabNum() const { return tabNum_; }

    static constexpr int LookupCount = 12;

protected:
    bool event(QEvent* event) override;

private slots:
    void FormCreate();
    void FormActivate();
    void ExitBtnClick();
    void AddBtnClick();
    void CancelBtnClick();
    void EditBtnClick();
    void FotoBtnClick();
    void OtpuskBtnClick();
    void NasnacheniyaBtnClick();

private:
    void makeWidgets() override;
    Ui::TTabbedNotebookDlg1* ui() const
    {
        buildWidgets();
        return ui_.get();
    }

    void createCursors();
    void bindLookupCombos();
    void setUpButtons();
    void fitLabels();
    void showFotoName();
    int pageRight() const;

    void openCursors();
    void mapForm();
    // The 52 values of a card in field order, as the dialog shows it now; the codes as
    // FieldMap::row gives them.
    QVariantList cardValues(bool keepUnshownCodes) const;

    const std::unique_ptr<Ui::TTabbedNotebookDlg1> ui_;
    controls::WindowBehaviour* behaviour_ = nullptr;
    controls::WindowRef otpuskForm_;
    controls::WindowRef nasnForm_;

    db::Table* table1_ = nullptr;
    // In the order the dialog opens and closes them, after the card cursor.
    db::Table* educateTable_ = nullptr;
    db::Table* kindTable_ = nullptr;
    db::Table* qualifTable_ = nullptr;
    db::Table* specialTable_ = nullptr;
    db::Table* polTable_ = nullptr;
    db::Table* tuTable_ = nullptr;
    db::Table* postTable_ = nullptr;
    db::Table* nationTable_ = nullptr;
    db::Table* predprTable_ = nullptr;
    db::Table* nameEdTable_ = nullptr;
    db::Table* godnTable_ = nullptr;
    db::Table* zvanTable_ = nullptr;

    std::array<db::Table*, 1 + LookupCount> cursorsInOpeningOrder() const;

    std::unique_ptr<controls::FieldMap> form_;
    int fotoField_ = -1;
    db::RowData openedCard_; // the card opened for editing, as read then
    QString fotoName_;
    QString tabNum_;
    card::PhotoFileDialog* fileOpenDialog_ = nullptr;
    // While a card is open for editing, the combos keep showing its codes and the choices made
    // for it, also when a write elsewhere moves the card cursor off it (the card was deleted):
    // Edit stores the card as the form shows it.
    std::optional<controls::LookupCombo::Hold> editingHold_;
    void releaseEditingHold();
};
