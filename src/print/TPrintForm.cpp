/*
 * A window that prints a card by the number typed into its edit box, in full or in part. The
 * button handlers and a double-click in the box differ only in the variant they hand to
 * printRun(), which leaves the work to print::runPrint(). The card is opened on creation and again
 * on activation, and closed with the window.
 */
#include "TPrintForm.h"

#include "PrintRun.h"
#include "controls/ErrorReport.h"
#include "controls/Handlers.h"
#include "controls/Pictures.h"
#include "controls/WindowBehaviour.h"
#include "ui_TPrintForm.h"

#include <QEvent>
#include <QLineEdit>

TPrintForm::TPrintForm(print::ProgramPrinter& printer, QWidget* parent)
    : BuiltOnShow(parent), printer_(printer), ui_(std::make_unique<Ui::TPrintForm>()), card_(this)
{
    setObjectName(QStringLiteral("PrintForm"));
    auto* behaviour = new controls::WindowBehaviour(this);
    behaviour->setOuterSizeFromLayout();
    behaviour->onActivate(this, &TPrintForm::FormActivate);
    behaviour->onClose(this, &TPrintForm::FormClose);
    move(248, 185);

    FormCreate();
}

void TPrintForm::makeWidgets()
{
    // The widgets exist only after this call, so icons, filter and handlers must follow it.
    ui_->setupUi(this);
    setFixedSize(369, 183);

    // A check mark as on buttons of the yes kind, a double one as on those of the all kind.
    ui_->AllBtn->setIcon(controls::picture(controls::Picture::Ok));
    ui_->CHASTBtn->setIcon(controls::picture(controls::Picture::CheckMarks));
    ui_->TabNumEdit->installEventFilter(this);
    controls::connectHandler(ui_->AllBtn, &QAbstractButton::clicked, this,
                             &TPrintForm::AllBtnClick);
    controls::connectHandler(ui_->CHASTBtn, &QAbstractButton::clicked, this,
                             &TPrintForm::CHASTBtnClick);
}

// Defined here, where ui_TPrintForm.h gives the full type that the unique_ptr has to delete.
TPrintForm::~TPrintForm() = default;

QLineEdit* TPrintForm::TabNumEdit() const
{
    return ui()->TabNumEdit;
}

QAbstractButton* TPrintForm::AllBtn() const
{
    return ui()->AllBtn;
}

QAbstractButton* TPrintForm::CHASTBtn() const
{
    return ui()->CHASTBtn;
}

void TPrintForm::FormCreate()
{
    controls::runReported(this, [this] { card_.open(); });
}

void TPrintForm::FormActivate()
{
    // A handle that is open already stays on its row.
    card_.open();
}

void TPrintForm::FormClose()
{
    card_.close();
}

bool TPrintForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui_->TabNumEdit && event->type() == QEvent::MouseButtonDblClick) {
        controls::runReported(this, [this] { TabNumEditDblClick(); });
        // The double-click stops here, so the edit box does not also select text with it.
        return true;
    }
    return BuiltOnShow::eventFilter(watched, event);
}

void TPrintForm::TabNumEditDblClick()
{
    printRun(print::Variant::Full);
}

void TPrintForm::AllBtnClick()
{
    printRun(print::Variant::Full);
}

void TPrintForm::CHASTBtnClick()
{
    printRun(print::Variant::Partial);
}

void TPrintForm::printRun(print::Variant variant)
{
    // The run works on this window's own card. If the print dialog is cancelled, it closes the
    // card before the window, so FormClose() can meet a card that is closed already.
    print::runPrint(*this, *ui()->TabNumEdit, card_, printer_, variant);
}
