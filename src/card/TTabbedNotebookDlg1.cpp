#include "TTabbedNotebookDlg1.h"

#include "controls/ErrorReport.h"
#include "controls/Handlers.h"
#include "controls/LookupCombo.h"
#include "controls/MessageBoxes.h"
#include "controls/PictureLoader.h"
#include "controls/Pictures.h"
#include "controls/WindowBehaviour.h"
#include "db/Table.h"
#include "ui_TTabbedNotebookDlg1.h"

#include <QCompleter>
#include <QFileDialog>
#include <QLineEdit>
#include <QPixmap>
#include <QStringListModel>
#include <QStyle>
#include <utility>

namespace
{

constexpr int MaxText = 255;
// Room left between a label and the control it names.
constexpr int LabelGap = 1;

} // namespace

TTabbedNotebookDlg1::TTabbedNotebookDlg1(controls::WindowRef otpuskForm,
                                         controls::WindowRef nasnForm, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TTabbedNotebookDlg1>()),
      otpuskForm_(std::move(otpuskForm)), nasnForm_(std::move(nasnForm))
{
    ui_->setupUi(this);
    auto* behaviour = new controls::WindowBehaviour(this);
    behaviour->onActivate(this, &TTabbedNotebookDlg1::FormActivate);
    // Esc closes the dialog as the Close button does, in both modes.
    behaviour->setEscapeButton(ui_->ExitBtn);
    setFixedSize(803, 403);
    move(0, 99);

    createCursors();
    bindLookupCombos();
    setUpButtons();
    fitLabels();

    controls::runReported(this, [this] { FormCreate(); });
}

TTabbedNotebookDlg1::~TTabbedNotebookDlg1() = default;

void TTabbedNotebookDlg1::prepareForAdding()
{
    ui_->TabbedNotebook1->setCurrentIndex(0);
    ui_->AddBtn->setEnabled(true);
    ui_->EditBtn->setEnabled(false);
    ui_->CancelBtn->setEnabled(true);
}

QTabWidget* TTabbedNotebookDlg1::TabbedNotebook1() const
{
    return ui_->TabbedNotebook1;
}

QAbstractButton* TTabbedNotebookDlg1::AddBtn() const
{
    return ui_->AddBtn;
}

QAbstractButton* TTabbedNotebookDlg1::EditBtn() const
{
    return ui_->EditBtn;
}

QAbstractButton* TTabbedNotebookDlg1::CancelBtn() const
{
    return ui_->CancelBtn;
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
    for (QLabel* label : ui_->TabbedNotebook1->findChildren<QLabel*>()) {
        if (label == ui_->Image1 || label == ui_->Label52)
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
    QLabel* caption = ui_->Label52;
    caption->setText(fotoName_);
    caption->setToolTip(fotoName_);
    caption->setWordWrap(true);
    const int room = pageRight() - caption->x();
    caption->resize(room, caption->heightForWidth(room));
}

int TTabbedNotebookDlg1::pageRight() const
{
    return ui_->TabbedNotebook1->width() - 8;
}

std::array<db::Table*, 1 + TTabbedNotebookDlg1::LookupCount>
TTabbedNotebookDlg1::cursorsInOpeningOrder() const
{
    return {table1_,      educateTable_, kindTable_, qualifTable_, specialTable_,
            polTable_,    tuTable_,      postTable_, nationTable_, predprTable_,
            nameEdTable_, godnTable_,    zvanTable_};
}

std::array<controls::LookupCombo*, TTabbedNotebookDlg1::LookupCount>
TTabbedNotebookDlg1::lookupCombos() const
{
    return {ui_->NationLookupCombo, ui_->TUnionLookupCombo,  ui_->EducateLookupCombo,
            ui_->NameEdLookupCombo, ui_->SpetialLookupCombo, ui_->QualifLookupCombo,
            ui_->KindLookupCombo,   ui_->PostLookupCombo,    ui_->PolLookupCombo,
            ui_->PredprLookupCombo, ui_->GodnLookupCombo,    ui_->ZvanLookupCombo};
}

std::array<QLineEdit*, TTabbedNotebookDlg1::EditBoxCount> TTabbedNotebookDlg1::editBoxes() const
{
    return {ui_->TabNumEdit,    ui_->NameEdit,        ui_->SurnameEdit,   ui_->BirthdayEdit,
            ui_->PlaceEdit,     ui_->PhonEdit,        ui_->AddressEdit,   ui_->PasportEdit,
            ui_->WhoseEdit,     ui_->DataPasportEdit, ui_->PartyEdit,     ui_->DatEdit,
            ui_->DSapEdit,      ui_->DiplomEdit,      ui_->FNameEdit1,    ui_->FSurnameEdit1,
            ui_->FDataEdit1,    ui_->FNameEdit2,      ui_->FSurnameEdit2, ui_->FDataEdit2,
            ui_->FNameEdit3,    ui_->FSurnameEdit3,   ui_->FDataEdit3,    ui_->FNameEdit4,
            ui_->FSurnameEdit4, ui_->FDataEdit4,      ui_->StEdit,        ui_->TotalEdit,
            ui_->UnbrokenEdit,  ui_->LastPlaceEdit,   ui_->CaseUvolnEdit, ui_->DataUvolnEdit,
            ui_->DopSvedEdit,   ui_->GroupEdit,       ui_->KategorEdit,   ui_->SostavEdit,
            ui_->SpecEdit,      ui_->RaivoenEdit,     ui_->UchetEdit};
}

QString TTabbedNotebookDlg1::editText(const QLineEdit* edit)
{
    return edit->text().left(MaxText);
}

QVariantList TTabbedNotebookDlg1::cardValues() const
{
    QVariantList values;
    values.reserve(52);
    values << editText(ui_->TabNumEdit);
    // The codes, fields 1 to 12: the entry each reference cursor stands on.
    for (const controls::LookupCombo* combo : lookupCombos())
        values << QVariant(combo->lookupTable()->Fields(0).AsInteger());
    const QLineEdit* texts[] = {
        ui_->NameEdit,      ui_->SurnameEdit,     ui_->BirthdayEdit,  ui_->PlaceEdit,
        ui_->DatEdit,       ui_->PartyEdit,       ui_->DiplomEdit,    ui_->DSapEdit,
        ui_->StEdit,        ui_->TotalEdit,       ui_->UnbrokenEdit,  ui_->LastPlaceEdit,
        ui_->FNameEdit1,    ui_->FSurnameEdit1,   ui_->FDataEdit1,    ui_->FNameEdit2,
        ui_->FSurnameEdit2, ui_->FDataEdit2,      ui_->FNameEdit3,    ui_->FSurnameEdit3,
        ui_->FDataEdit3,    ui_->FNameEdit4,      ui_->FSurnameEdit4, ui_->FDataEdit4,
        ui_->PasportEdit,   ui_->DataPasportEdit, ui_->WhoseEdit,     ui_->AddressEdit,
        ui_->PhonEdit,      ui_->CaseUvolnEdit,   ui_->DataUvolnEdit, ui_->GroupEdit,
        ui_->KategorEdit,   ui_->SostavEdit,      ui_->SpecEdit,      ui_->RaivoenEdit,
        ui_->UchetEdit,     ui_->DopSvedEdit,
    };
    for (const QLineEdit* edit : texts)
        values << editText(edit);
    values << fotoName_;
    return values;
}

void TTabbedNotebookDlg1::emptyForm()
{
    for (QLineEdit* edit : editBoxes())
        edit->clear();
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
    if (event->type() == QEvent::FontChange)
        fitLabels();
    return QDialog::event(event);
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
    for (const QLineEdit* required :
         {ui_->NameEdit, ui_->SurnameEdit, ui_->TabNumEdit, ui_->PasportEdit, ui_->AddressEdit}) {
        if (editText(required).isEmpty()) {
            controls::showErrorBox(this, QStringLiteral("Данные не были введены!"));
            return;
        }
    }
    tabNum_ = editText(ui_->TabNumEdit);
    if (table1_->FindKey(tabNum_))
        controls::showErrorBox(this, QStringLiteral("Запись существует!"));
    else
        table1_->InsertRecord(cardValues());
    emptyForm();
    tabNum_.clear();
}

void TTabbedNotebookDlg1::CancelBtnClick()
{
    for (controls::LookupCombo* combo : lookupCombos())
        combo->showCurrentCode();
    emptyForm();
}

void TTabbedNotebookDlg1::FotoBtnClick()
{
    if (!fileOpenDialog_) {
        // Made once and kept, so that it opens where the last photograph was chosen.
        fileOpenDialog_ = new QFileDialog(this);
        fileOpenDialog_->setObjectName(QStringLiteral("FileOpenDialog"));
        fileOpenDialog_->setOption(QFileDialog::DontUseNativeDialog);
        fileOpenDialog_->setAcceptMode(QFileDialog::AcceptOpen);
        fileOpenDialog_->setFileMode(QFileDialog::ExistingFile);
        fileOpenDialog_->setNameFilters({QStringLiteral(".bmp (*.bmp)"),
                                         QStringLiteral(".wmf (*.wmf)"),
                                         QStringLiteral(".ico (*.ico)")});
        offerFileNameHistory(fileOpenDialog_);
    }
    if (fileOpenDialog_->exec() != QDialog::Accepted)
        return;
    const QStringList chosen = fileOpenDialog_->selectedFiles();
    if (chosen.isEmpty())
        return;
    const QString fileName = chosen.constFirst();

    // The name is kept only for a picture that loaded, so that a card never names a file that
    // cannot be shown; a failure leaves the photograph as it was.
    const controls::LoadedPicture picture = controls::loadPicture(fileName);
    if (!picture.ok()) {
        controls::showErrorReport(this, picture.error);
        return;
    }
    fotoName_ = fileName.left(MaxText);
    ui_->Image1->setPixmap(QPixmap::fromImage(picture.image));
    showFotoName();
}

// The history entries are offered in the file-name box as the user starts typing there. The
// dialog's own history list is the drop-down of visited folders, where a pattern would be
// offered as a folder that does not exist.
void TTabbedNotebookDlg1::offerFileNameHistory(QFileDialog* dialog)
{
    auto* nameBox = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!nameBox)
        return;
    auto* history = new QCompleter(
        new QStringListModel({QStringLiteral("*.bmp"), QStringLiteral("*.* Any files")}, dialog),
        dialog);
    history->setCaseSensitivity(Qt::CaseInsensitive);
    nameBox->setCompleter(history);
}

void TTabbedNotebookDlg1::OtpuskBtnClick()
{
    otpuskForm_.show();
}

void TTabbedNotebookDlg1::NasnacheniyaBtnClick()
{
    nasnForm_.show();
}
