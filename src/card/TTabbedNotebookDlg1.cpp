#include "TTabbedNotebookDlg1.h"

#include "PhotoFileDialog.h"
#include "controls/ErrorReport.h"
#include "controls/FieldMap.h"
#include "controls/Handlers.h"
#include "controls/LookupCombo.h"
#include "controls/MessageBoxes.h"
#include "controls/PictureLoader.h"
#include "controls/Pictures.h"
#include "controls/WindowBehaviour.h"
#include "db/Error.h"
#include "db/Table.h"
#include "ui_TTabbedNotebookDlg1.h"

#include <QLineEdit>
#include <QPixmap>
#include <QStyle>
#include <utility>

namespace
{

// Room left between a label and the control it names.
constexpr int LabelGap = 1;

} // namespace

TTabbedNotebookDlg1::TTabbedNotebookDlg1(controls::WindowRef otpuskForm,
                                         controls::WindowRef nasnForm, QWidget* parent)
    : BuiltOnShow(parent), ui_(std::make_unique<Ui::TTabbedNotebookDlg1>()),
      otpuskForm_(std::move(otpuskForm)), nasnForm_(std::move(nasnForm))
{
    setObjectName(QStringLiteral("TabbedNotebookDlg1"));
    behaviour_ = new controls::WindowBehaviour(this);
    behaviour_->onActivate(this, &TTabbedNotebookDlg1::FormActivate);
    move(0, 99);

    createCursors();

    controls::runReported(this, [this] { FormCreate(); });
}

void TTabbedNotebookDlg1::makeWidgets()
{
    ui_->setupUi(this);
    // Esc closes the dialog as the Close button does, in both modes.
    behaviour_->setEscapeButton(ui_->ExitBtn);
    setFixedSize(803, 403);

    bindLookupCombos();
    mapForm();
    setUpButtons();
    // A dialog polished before its widgets were made (measured while it had none) meets no
    // polish again: its labels are fitted now.
    if (testAttribute(Qt::WA_WState_Polished))
        fitLabels();
}

TTabbedNotebookDlg1::~TTabbedNotebookDlg1() = default;

void TTabbedNotebookDlg1::prepareForAdding()
{
    releaseEditingHold();
    ui()->TabbedNotebook1->setCurrentIndex(0);
    ui()->AddBtn->setEnabled(true);
    ui()->EditBtn->setEnabled(false);
    ui()->CancelBtn->setEnabled(true);
}

QTabWidget* TTabbedNotebookDlg1::TabbedNotebook1() const
{
    return ui()->TabbedNotebook1;
}

QAbstractButton* TTabbedNotebookDlg1::AddBtn() const
{
    return ui()->AddBtn;
}

QAbstractButton* TTabbedNotebookDlg1::EditBtn() const
{
    return ui()->EditBtn;
}

QAbstractButton* TTabbedNotebookDlg1::CancelBtn() const
{
    return ui()->CancelBtn;
}

void TTabbedNotebookDlg1::createCursors()
{
    const auto cursor = [this](const char* name, const char* table, const char* index) {
        auto* t = new db::Table(QString::fromLatin1(table), this);
        t->setObjectName(QString::fromLatin1(name));
        if (index)
            t->SetIndexFieldNames(QString::fromLatin1(index));
        return t;
    };
    // The card table runs in its primary index, the personnel number.
    table1_ = cursor("Table1", "PRESCARD.DB", nullptr);
    nationTable_ = cursor("NationTable", "NATION.DB", "NUM");
    tuTable_ = cursor("TUTable", "TUNION.DB", "Num");
    educateTable_ = cursor("EducateTable", "EDUCATE.DB", "NUM");
    nameEdTable_ = cursor("NameEdTable", "NAME_ED.DB", "NUM");
    specialTable_ = cursor("SpecialTable", "SPETIAL.DB", "NUM");
    qualifTable_ = cursor("QualifTable", "QUALIF.DB", "NUM");
    kindTable_ = cursor("KindTable", "KIND.DB", "NUM");
    postTable_ = cursor("PostTable", "POST.DB", "NUM");
    polTable_ = cursor("PolTable", "POL.DB", "NUM");
    predprTable_ = cursor("PredprTable", "PREDPR.DB", "NUM");
    // Keyed on their number already.
    godnTable_ = cursor("GodnTable", "GODNOST.DB", nullptr);
    zvanTable_ = cursor("ZvanTable", "ZVANIE.DB", nullptr);
}

void TTabbedNotebookDlg1::bindLookupCombos()
{
    struct Binding {
        controls::LookupCombo* combo;
        db::Table* lookup;
        const char* keyField;
        const char* listField;
        const char* cardField;
    };
    const Binding bindings[] = {
        {ui_->NationLookupCombo, nationTable_, "NUM", "NATION", "NATIONALITY"},
        {ui_->TUnionLookupCombo, tuTable_, "Num", "TradeUnion", "TRADE_UNION"},
        {ui_->EducateLookupCombo, educateTable_, "NUM", "EDUCAT", "EDUCATION"},
        {ui_->NameEdLookupCombo, nameEdTable_, "NUM", "NAME", "NAME_ED"},
        {ui_->SpetialLookupCombo, specialTable_, "NUM", "SPETIAL", "SPETIALITY_DIP"},
        {ui_->QualifLookupCombo, qualifTable_, "NUM", "QUALIFICATE", "QUALIFICATIO_DIP"},
        {ui_->KindLookupCombo, kindTable_, "NUM", "KIND", "KIND_TEACH"},
        {ui_->PostLookupCombo, postTable_, "NUM", "POST", "POST"},
        {ui_->PolLookupCombo, polTable_, "NUM", "POL", "POL"},
        {ui_->PredprLookupCombo, predprTable_, "NUM", "FACTORY", "FACTORY"},
        {ui_->GodnLookupCombo, godnTable_, "NUM", "GODNOST", "GODNOST"},
        {ui_->ZvanLookupCombo, zvanTable_, "NUM", "ZVAN", "ZVANIE"},
    };
    for (const Binding& b : bindings) {
        b.combo->bind(b.lookup, QString::fromLatin1(b.keyField), QString::fromLatin1(b.listField),
                      table1_, QString::fromLatin1(b.cardField));
        // The officer's choices for the card being typed are undone only by the dialog's own
        // commands, never by a card deleted elsewhere.
        b.combo->setKeepChoice(true);
    }
}

void TTabbedNotebookDlg1::setUpButtons()
{
    ui_->ExitBtn->setIcon(controls::picture(controls::Picture::Close));
    ui_->FotoBtn->setIcon(controls::picture(controls::Picture::OpenFile));
    ui_->EditBtn->setIcon(controls::picture(controls::Picture::Edit));
    ui_->CancelBtn->setIcon(controls::picture(controls::Picture::Cancel));
    ui_->AddBtn->setIcon(controls::picture(controls::Picture::Add));
    for (QAbstractButton* small : {EditBtn(), CancelBtn(), AddBtn()})
        small->setIconSize(QSize(16, 16));

    const struct {
        QAbstractButton* button;
        void (TTabbedNotebookDlg1::*handler)();
    } handlers[] = {
        {ui_->ExitBtn, &TTabbedNotebookDlg1::ExitBtnClick},
        {ui_->AddBtn, &TTabbedNotebookDlg1::AddBtnClick},
        {ui_->EditBtn, &TTabbedNotebookDlg1::EditBtnClick},
        {ui_->CancelBtn, &TTabbedNotebookDlg1::CancelBtnClick},
        {ui_->FotoBtn, &TTabbedNotebookDlg1::FotoBtnClick},
        {ui_->OtpuskBtn, &TTabbedNotebookDlg1::OtpuskBtnClick},
        {ui_->NasnacheniyaBtn, &TTabbedNotebookDlg1::NasnacheniyaBtnClick},
    };
    for (const auto& [button, handler] : handlers)
        controls::connectHandler(button, &QAbstractButton::clicked, this, handler);
}

// A label stands at its given top-left corner and takes the size of its text. Where the text
// would run into the control that the label names, it wraps within the room before it.
void TTabbedNotebookDlg1::fitLabels()
{
    for (QLabel* label : ui()->TabbedNotebook1->findChildren<QLabel*>()) {
        if (label == ui()->Image1 || label == ui()->Label52)
            continue;
        label->setWordWrap(false);
        const QSize natural = label->sizeHint();
        int room = pageRight() - label->x();
        if (const QWidget* control = label->buddy()) {
            const bool sameRow = control->y() < label->y() + natural.height() &&
                                 label->y() < control->y() + control->height();
            if (sameRow && control->x() > label->x())
                room = control->x() - label->x() - LabelGap;
        }
        if (natural.width() <= room) {
            label->resize(natural);
        } else {
            label->setWordWrap(true);
            label->resize(room, label->heightForWidth(room));
        }
    }
    showFotoName();
}

// A long file name wraps after its folders in the room to the right of the photograph.
void TTabbedNotebookDlg1::showFotoName()
{
    QLabel* caption = ui()->Label52;
    caption->setText(fotoName_);
    caption->setToolTip(fotoName_);
    caption->setWordWrap(true);
    const int room = pageRight() - caption->x();
    caption->resize(room, caption->heightForWidth(room));
}

int TTabbedNotebookDlg1::pageRight() const
{
    return ui()->TabbedNotebook1->width() - 8;
}

std::array<db::Table*, 1 + TTabbedNotebookDlg1::LookupCount>
TTabbedNotebookDlg1::cursorsInOpeningOrder() const
{
    return {table1_,      educateTable_, kindTable_, qualifTable_, specialTable_,
            polTable_,    tuTable_,      postTable_, nationTable_, predprTable_,
            nameEdTable_, godnTable_,    zvanTable_};
}

void TTabbedNotebookDlg1::mapForm()
{
    // Every control that feeds a card field, with its field.
    form_ = std::make_unique<controls::FieldMap>(table1_->Def(),
                                                 std::initializer_list<controls::FieldMap::Entry>{
                                                     {ui_->TabNumEdit, "NUMBER ID"},
                                                     {ui_->NationLookupCombo, "NATIONALITY"},
                                                     {ui_->TUnionLookupCombo, "TRADE_UNION"},
                                                     {ui_->EducateLookupCombo, "EDUCATION"},
                                                     {ui_->NameEdLookupCombo, "NAME_ED"},
                                                     {ui_->SpetialLookupCombo, "SPETIALITY_DIP"},
                                                     {ui_->QualifLookupCombo, "QUALIFICATIO_DIP"},
                                                     {ui_->KindLookupCombo, "KIND_TEACH"},
                                                     {ui_->PostLookupCombo, "POST"},
                                                     {ui_->PolLookupCombo, "POL"},
                                                     {ui_->PredprLookupCombo, "FACTORY"},
                                                     {ui_->GodnLookupCombo, "GODNOST"},
                                                     {ui_->ZvanLookupCombo, "ZVANIE"},
                                                     {ui_->NameEdit, "NAME"},
                                                     {ui_->SurnameEdit, "SURNAME"},
                                                     {ui_->BirthdayEdit, "BIRTHDAY"},
                                                     {ui_->PlaceEdit, "PLACEOFBIRTH"},
                                                     {ui_->DatEdit, "DATA"},
                                                     {ui_->PartyEdit, "PARTY"},
                                                     {ui_->DiplomEdit, "DIPLOM"},
                                                     {ui_->DSapEdit, "DATA_DIP"},
                                                     {ui_->StEdit, "TENGHT"},
                                                     {ui_->TotalEdit, "TOTAL TENGHT"},
                                                     {ui_->UnbrokenEdit, "UNBROKEN_REC"},
                                                     {ui_->LastPlaceEdit, "LASTPLACE"},
                                                     {ui_->FNameEdit1, "FAM_NAME1"},
                                                     {ui_->FSurnameEdit1, "FAM_SURNAME1"},
                                                     {ui_->FDataEdit1, "FAM_YEAR1"},
                                                     {ui_->FNameEdit2, "FAM_NAME2"},
                                                     {ui_->FSurnameEdit2, "FAM_SURNAME"},
                                                     {ui_->FDataEdit2, "FAM_YEAR2"},
                                                     {ui_->FNameEdit3, "FAM_NAME3"},
                                                     {ui_->FSurnameEdit3, "FAM_SURNAME3"},
                                                     {ui_->FDataEdit3, "FAM_YEAR3"},
                                                     {ui_->FNameEdit4, "FAM_NAME4"},
                                                     {ui_->FSurnameEdit4, "FAM_SURNAME4"},
                                                     {ui_->FDataEdit4, "FAM_YEAR4"},
                                                     {ui_->PasportEdit, "PASPORT"},
                                                     {ui_->DataPasportEdit, "DATA_PASP"},
                                                     {ui_->WhoseEdit, "WHOSWID"},
                                                     {ui_->AddressEdit, "ADRESS"},
                                                     {ui_->PhonEdit, "PHONE"},
                                                     {ui_->CaseUvolnEdit, "CASE UVOLN"},
                                                     {ui_->DataUvolnEdit, "DATA UVOLN"},
                                                     {ui_->GroupEdit, "GROUP"},
                                                     {ui_->KategorEdit, "KATEGORIYA"},
                                                     {ui_->SostavEdit, "SOSTAV"},
                                                     {ui_->SpecEdit, "SPECVOIN"},
                                                     {ui_->RaivoenEdit, "RAIVOENKOM"},
                                                     {ui_->UchetEdit, "UCHET"},
                                                     {ui_->DopSvedEdit, "DOPSVED"},
                                                 });
    fotoField_ = form_->fieldIndex("FOTO");
}

QVariantList TTabbedNotebookDlg1::cardValues(bool keepUnshownCodes) const
{
    QVariantList values = form_->row(keepUnshownCodes);
    values[fotoField_] = fotoName_;
    return values;
}

void TTabbedNotebookDlg1::openCursors()
{
    for (db::Table* cursor : cursorsInOpeningOrder())
        cursor->SetActive(true);
}

void TTabbedNotebookDlg1::FormCreate()
{
    openCursors();
}

void TTabbedNotebookDlg1::FormActivate()
{
    openCursors();
}

bool TTabbedNotebookDlg1::event(QEvent* event)
{
    // The labels are fitted to their texts when the dialog is first shown (it is polished then)
    // and whenever its font changes; a dialog never shown measures no text.
    if ((event->type() == QEvent::Polish || event->type() == QEvent::FontChange) && widgetsBuilt())
        fitLabels();
    return BuiltOnShow::event(event);
}

void TTabbedNotebookDlg1::ExitBtnClick()
{
    for (db::Table* cursor : cursorsInOpeningOrder())
        cursor->SetActive(false);
    if (isModal())
        reject();
    else
        hide();
}

void TTabbedNotebookDlg1::AddBtnClick()
{
    for (const QLineEdit* required : {ui()->NameEdit, ui()->SurnameEdit, ui()->TabNumEdit,
                                      ui()->PasportEdit, ui()->AddressEdit}) {
        if (controls::editText(required).isEmpty()) {
            controls::showErrorBox(this, QStringLiteral("Данные не были введены!"));
            return;
        }
    }
    tabNum_ = controls::editText(ui()->TabNumEdit);
    // The key search moves the card cursor; until a card is stored the combos keep showing,
    // and storing, what the officer chose.
    controls::LookupCombo::Hold choices(form_->combos());
    if (table1_->FindKey(tabNum_)) {
        tabNum_.clear();
        // The form keeps the typed card, so that only the number needs correcting.
        controls::showErrorBox(this, QStringLiteral("Запись существует!"));
        return;
    }
    table1_->InsertRecord(cardValues(false));
    choices.follow();
    form_->clearEdits();
    tabNum_.clear();
}

void TTabbedNotebookDlg1::CancelBtnClick()
{
    for (controls::LookupCombo* combo : form_->combos())
        combo->showCurrentCode();
    form_->clearEdits();
}

bool TTabbedNotebookDlg1::openForEditing(const QString& number)
{
    buildWidgets();
    editingHold_.reset();
    // The cursors may have been closed by Close since the dialog was last shown.
    openCursors();
    ui()->TabbedNotebook1->setCurrentIndex(0);
    ui()->AddBtn->setEnabled(false);
    ui()->EditBtn->setEnabled(true);
    ui()->CancelBtn->setEnabled(false);
    {
        // The combos show the opened card's codes, whatever was chosen before.
        controls::LookupCombo::Hold combos(form_->combos());
        if (!table1_->FindKey(number))
            return false;
        combos.follow();
    }
    form_->fill(*table1_);
    fotoName_ = table1_->Fields(fotoField_).AsString();
    showFotoName();
    // A photograph that cannot be shown leaves the frame empty; its name stays on the card.
    const controls::LoadedPicture picture =
        fotoName_.isEmpty() ? controls::LoadedPicture{} : controls::loadPicture(fotoName_);
    if (picture.ok())
        ui()->Image1->setPixmap(QPixmap::fromImage(picture.image));
    else
        ui()->Image1->clear();
    openedCard_ = table1_->CurrentRow();
    editingHold_.emplace(form_->combos());
    return true;
}

void TTabbedNotebookDlg1::releaseEditingHold()
{
    if (!editingHold_)
        return;
    editingHold_->follow();
    editingHold_.reset();
}

void TTabbedNotebookDlg1::leaveEditing()
{
    releaseEditingHold();
    ui()->AddBtn->setEnabled(true);
    ui()->EditBtn->setEnabled(false);
    ui()->CancelBtn->setEnabled(true);
}

namespace
{

// What the officer is told when the card opened for editing cannot be replaced.
QString conflictText(const db::Conflict& conflict, const QString& number)
{
    const QString kept = QStringLiteral("Изменения не записаны, введённые данные остались в форме");
    if (conflict.kind() == db::Conflict::Kind::Held)
        return conflict.by().isEmpty()
                   ? QStringLiteral("Карточку с табельным номером %1 сейчас изменяет другая "
                                    "программа. %2; повторите позже.")
                         .arg(number, kept)
                   : QStringLiteral("Карточку с табельным номером %1 сейчас изменяет "
                                    "пользователь %2. %3; повторите позже.")
                         .arg(number, conflict.by(), kept);
    return conflict.by().isEmpty()
               ? QStringLiteral("Карточку с табельным номером %1 изменили в другом окне или "
                                "программе после того, как она была открыта. %2; откройте "
                                "карточку снова.")
                     .arg(number, kept)
               : QStringLiteral("Карточку с табельным номером %1 изменил пользователь %2 после "
                                "того, как она была открыта. %3; откройте карточку снова.")
                     .arg(number, conflict.by(), kept);
}

} // namespace

void TTabbedNotebookDlg1::EditBtnClick()
{
    const QVariantList values = cardValues(true);
    controls::LookupCombo::Hold choices(form_->combos());
    // A card changed by another officer, window or program since it was opened, or being
    // changed by another officer now (waited for a few seconds), is refused and its change
    // is not overwritten; the form keeps what was typed.
    bool otherCard = false;
    try {
        otherCard = !table1_->ReplaceRecord(openedCard_, values);
    } catch (const db::Conflict& conflict) {
        controls::showErrorReport(this,
                                  conflictText(conflict, controls::editText(ui()->TabNumEdit)));
        return;
    }
    if (otherCard) {
        // Another employee's card is never overwritten from this form.
        controls::showErrorBox(this, QStringLiteral("Запись существует!"));
        return;
    }
    choices.follow();
    // The stored card is the one now open for editing.
    openedCard_ = table1_->CurrentRow();
    form_->clearEdits();
}

void TTabbedNotebookDlg1::FotoBtnClick()
{
    if (!fileOpenDialog_)
        fileOpenDialog_ = new card::PhotoFileDialog(this);
    const QString fileName = fileOpenDialog_->choose();
    if (fileName.isEmpty())
        return;

    // A name longer than the card's field would be cut and name a file that does not exist.
    const int room = table1_->Def().fields[std::size_t(fotoField_)].size;
    if (fileName.toUcs4().size() > room) {
        controls::showErrorBox(
            this, QStringLiteral("Имя файла фотографии длиннее %1 символов и не поместится в "
                                 "карточку. Выберите файл с более коротким полным именем.")
                      .arg(room));
        return;
    }
    // The name is kept only for a picture that loaded, so that a card never names a file that
    // cannot be shown; a failure leaves the photograph as it was.
    const controls::LoadedPicture picture = controls::loadPicture(fileName);
    if (!picture.ok()) {
        controls::showErrorReport(this, picture.error);
        return;
    }
    fotoName_ = fileName;
    ui()->Image1->setPixmap(QPixmap::fromImage(picture.image));
    showFotoName();
}

void TTabbedNotebookDlg1::OtpuskBtnClick()
{
    otpuskForm_.show();
}

void TTabbedNotebookDlg1::NasnacheniyaBtnClick()
{
    nasnForm_.show();
}
