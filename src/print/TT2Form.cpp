/*
 * Sets up the T-2 window and opens its card at construction, while the controls wait for
 * makeWidgets, which ui() brings about through buildWidgets. A click on the button and a
 * double-click on the number both end in PrintBtnClick, which hands the number input, card_ and
 * printer_ to runPrint. Closing the window closes card_, and the next activation opens it again.
 */
#include "TT2Form.h"

#include "PrintRun.h"
#include "controls/ErrorReport.h"
#include "controls/Handlers.h"
#include "controls/Pictures.h"
#include "controls/WindowBehaviour.h"
#include "ui_TT2Form.h"

#include <QEvent>
#include <QLineEdit>

TT2Form::TT2Form(print::ProgramPrinter& printer, QWidget* parent)
    : BuiltOnShow(parent), printer_(printer), ui_(std::make_unique<Ui::TT2Form>()), card_(this)
{
    setObjectName(QStringLiteral("T2Form"));
    auto* behaviour = new controls::WindowBehaviour(this);
    behaviour->setOuterSizeFromLayout();
    behaviour->onActivate(this, &TT2Form::FormActivate);
    behaviour->onClose(this, &TT2Form::FormClose);
    move(248, 185);

    FormCreate();
}

void TT2Form::makeWidgets()
{
    ui_->setupUi(this);
    setFixedSize(369, 143);

    ui_->PrintBtn->setIcon(controls::picture(controls::Picture::Print));
    ui_->TabNumEdit->installEventFilter(this);
    controls::connectHandler(ui_->PrintBtn, &QAbstractButton::clicked, this,
                             &TT2Form::PrintBtnClick);
}

TT2Form::~TT2Form() = default;

QLineEdit* TT2Form::TabNumEdit() const
{
    return ui()->TabNumEdit;
}

QAbstractButton* TT2Form::PrintBtn() const
{
    return ui()->PrintBtn;
}

void TT2Form::FormCreate()
{
    controls::runReported(this, [this] { card_.open(); });
}

void TT2Form::FormActivate()
{
    // A handle that is open already stays on its row.
    card_.open();
}

void TT2Form::FormClose()
{
    card_.close();
}

// Reads ui_ directly: the filter is installed only in makeWidgets, after setupUi has made the
// input.
bool TT2Form::eventFilter(QObject* watched, QEvent* event)
{
    // As in the print window, a double-click on the number prints.
    if (watched == ui_->TabNumEdit && event->type() == QEvent::MouseButtonDblClick) {
        controls::runReported(this, [this] { PrintBtnClick(); });
        // The event stops here, so the input does not also select the word under the mouse.
        return true;
    }
    return BuiltOnShow::eventFilter(watched, event);
}

void TT2Form::PrintBtnClick()
{
    print::runPrint(*this, *ui()->TabNumEdit, card_, printer_, print::Variant::FormT2);
}
