// The print window driven as a user would, down to a real print to a PDF file.

#include "CardFixture.h"
#include "controls/BuiltOnShow.h"
#include "controls/ProgramFont.h"
#include "db/Table.h"
#include "print/CardPrint.h"
#include "print/PageCanvas.h"
#include "print/PrinterSetupDialog.h"
#include "print/ProgramPrinter.h"
#include "print/TPrintForm.h"
#include "print/TT2Form.h"
#include "support/ModalAnswer.h"
#include "support/TempAlias.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPageLayout>
#include <QPainter>
#include <QPointer>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

namespace
{

// The expected texts are Cyrillic in UTF-8 source; fromLatin1() would turn each of their bytes
// into a letter of its own.
QString u(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Presses the button of `role` in a dialog's button box, or a message box's only button.
void press(QWidget* modal, QDialogButtonBox::ButtonRole role)
{
    // A message box is answered by its first button whatever the role, so accept() and reject() do
    // the same to it. That holds only for boxes with a single button; answerNo() and answerYes()
    // serve the others.
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        box->buttons().constFirst()->click();
        return;
    }
    // Hidden and disabled buttons are passed over, as a user could not press them. Without a match
    // the dialog stays open and the failure is recorded.
    for (auto* buttons : modal->findChildren<QDialogButtonBox*>())
        for (QAbstractButton* button : buttons->buttons())
            if (buttons->buttonRole(button) == role && button->isVisible() && button->isEnabled())
                return button->click();
    QFAIL("no such button");
}

// A confirmation box answered No; any other box as accept() answers it.
void answerNo(QWidget* modal)
{
    // The button's text is compared with its "&", so it must be the untranslated one. A message
    // box without a No button falls through to press(), which lets one handler serve both error
    // boxes and confirmations.
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        for (QAbstractButton* button : box->buttons())
            if (button->text() == QStringLiteral("&No"))
                return button->click();
    }
    press(modal, QDialogButtonBox::AcceptRole);
}

// Stricter than answerNo(): a modal that is not a message box, or has no Yes button, fails the
// test.
void answerYes(QWidget* modal)
{
    auto* box = qobject_cast<QMessageBox*>(modal);
    QVERIFY(box);
    for (QAbstractButton* button : box->buttons())
        if (button->text() == QStringLiteral("&Yes"))
            return button->click();
    QFAIL("no Yes button");
}

void accept(QWidget* modal)
{
    press(modal, QDialogButtonBox::AcceptRole);
}

void reject(QWidget* modal)
{
    press(modal, QDialogButtonBox::RejectRole);
}

// Answers the modal widgets that come up one after the other, each with its own handler,
// and keeps what each showed: "class objectName: text".
class ModalTurns
{
public:
    using Handler = std::function<void(QWidget*)>;
    // Must be created before the click that opens the first dialog. The click doesn't return while
    // a dialog runs, but the dialog's own event loop still fires this timer, and poll() answers
    // from there.
    explicit ModalTurns(QList<Handler> handlers) : handlers_(std::move(handlers))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start(10);
    }
    const QStringList& seen() const { return seen_; }

private:
    // Called every 10 ms. It does nothing until a visible modal appears that it has not answered
    // yet, and nothing more once the handlers are used up.
    void poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (handlers_.isEmpty() || !modal || !modal->isVisible() || modal == last_)
            return;
        // Remembered before the handler runs, so that a dialog still on screen at a later tick is
        // not answered a second time.
        last_ = modal;
        QString text;
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            text = box->windowTitle() + u(" | ") + box->text();
        // Written down before the handler runs, since answering closes the modal. Only message
        // boxes have a text, so a dialog gives "QPrintDialog PrintDialog1: " with nothing after
        // the colon, and a box without an object name gives "QMessageBox : Error | ...".
        seen_ << QStringLiteral("%1 %2: %3")
                     .arg(QString::fromLatin1(modal->metaObject()->className()),
                          modal->objectName(), text);
        // The handler leaves the list before it is called, so the next modal gets the next one.
        handlers_.takeFirst()(modal);
    }

    QList<Handler> handlers_;
    QStringList seen_;
    // Becomes null when the widget is destroyed, so a new dialog that happens to get the same
    // address is not taken for one already answered.
    QPointer<QWidget> last_;
    QTimer timer_;
};

// The set-up dialog's answer that sends the print to `pdf`.
ModalTurns::Handler chooseFile(const QString& pdf)
{
    // The path is captured by value, because the handler runs later, from the timer.
    return [pdf](QWidget* setup) {
        auto* printers = setup->findChild<QComboBox*>(QStringLiteral("printerName"));
        auto* file = setup->findChild<QLineEdit*>(QStringLiteral("outputFile"));
        QVERIFY(printers && file);
        printers->setCurrentIndex(printers->findText(u("Файл PDF")));
        // Needed before accept(): with the PDF choice and no file name the OK button is disabled,
        // and press() passes over disabled buttons.
        file->setText(pdf);
        accept(setup);
    };
}

// The texts of a PDF file, page after page ("\f" between pages).
QString pdfText(const QString& pdf, const QStringList& options = {})
{
    // Without the tool the result is empty, so a test that looks for a text in the PDF fails
    // instead of being skipped.
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty()) {
        qWarning("pdftotext is not installed");
        return {};
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel); // its complaints in the log
    // The final "-" makes pdftotext write to its standard output, which is read below.
    process.start(tool, QStringList(options) << pdf << QStringLiteral("-"));
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        qWarning("pdftotext did not read %s: %s (exit code %d)", qPrintable(pdf),
                 qPrintable(process.errorString()), process.exitCode());
        return {};
    }
    // A form feed follows each page, the last one too, so counting them gives the number of pages.
    return QString::fromUtf8(process.readAllStandardOutput());
}

// A point is 1/72 inch, and y grows downwards from the top of the sheet. Pages count from zero.
struct Word {
    int page;
    double x, y; // top-left corner in points
    double right;
};

// Where the words of a PDF stand: each word with its page and top-left corner.
QMultiHash<QString, Word> pdfWords(const QString& pdf)
{
    // A multi-hash, as the same word can stand in several places; tests check how many were found
    // where it matters.
    QMultiHash<QString, Word> words;
    const QString html = pdfText(pdf, {QStringLiteral("-bbox")});
    // One pattern matches both page starts and words, so the matches come in document order and
    // each word falls to the page opened last. The captures are left, top, right and the word
    // itself.
    static const QRegularExpression pageOrWord(
        QStringLiteral("<page |<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" "
                       "xMax=\"([0-9.]+)\"[^>]*>([^<]*)</word>"));
    // The first page tag raises this to 0.
    int page = -1;
    for (const auto& match : pageOrWord.globalMatch(html)) {
        if (match.captured(0).startsWith(QStringLiteral("<page"))) {
            ++page;
            continue;
        }
        words.insert(match.captured(4),
                     {page, match.captured(1).toDouble(), match.captured(2).toDouble(),
                      match.captured(3).toDouble()});
    }
    return words;
}

} // namespace

// Each test, and each of its data rows, gets fresh tables, a fresh printer and a fresh window from
// init(), and cleanup() takes them down again. Nothing typed, printed or set up carries over to
// the next.
class PrintWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void makeUp_data();
    void makeUp();
    void handlesFollowTheWindow();
    void printRunStops_data();
    void printRunStops();
    void cancellingThePrintDialog();
    void missingPhotographPrintsWithout();
    void formT2Window();
    void formT2ToPdf();
    void printsToPdf_data();
    void printsToPdf();
    void pdfPlacesTextsInInches_data();
    void pdfPlacesTextsInInches();
    void longValuesStayOnThePaper();
    void printsThePagesAskedFor_data();
    void printsThePagesAskedFor();
    void printerSetUp();
    void marginsMustLeaveRoom_data();
    void marginsMustLeaveRoom();

private:
    void showWindow();
    bool allHandlesOpen();
    QString photoFile();

    // Declared in the order they depend on each other: the window is built on the printer and
    // reads the tables of the alias. Members are destroyed in reverse, so the window goes first
    // here too.
    std::unique_ptr<TempAlias> alias_;
    std::unique_ptr<print::ProgramPrinter> printer_;
    std::unique_ptr<TPrintForm> form_;
};

void PrintWindowTest::initTestCase()
{
    // Runs once, before init() builds the first window, whose sizes and texts makeUp() compares.
    controls::useProgramFont();
}

// Cards 7, 8, 9 and 11 differ in field 51, the photograph: 7 has a real picture, 8 has none, 9
// names a file that does not exist, and 11 names one that is not a picture. Only card 7 gets a
// leave and an appointment here.
void PrintWindowTest::init()
{
    // Comes first, as the tables are filled and the picture files written under it.
    alias_ = std::make_unique<TempAlias>();
    fixture::fillReferenceTables();
    fixture::addCard(fixture::card(7, {51, photoFile()}));
    fixture::addCard(fixture::card(8));
    fixture::addCard(fixture::card(9, {51, alias_->root() + QStringLiteral("/gone.bmp")}));
    const QString noPicture = alias_->root() + QStringLiteral("/text.bmp");
    QFile text(noPicture);
    QVERIFY(text.open(QIODevice::WriteOnly) && text.write("not a picture") > 0);
    // Closed here so that the text is in the file before a test has it read as a picture.
    text.close();
    fixture::addCard(fixture::card(11, {51, noPicture}));
    fixture::addLeave(7, QStringLiteral("2025"));
    fixture::addAppointment(7, QStringLiteral("01.03.2020"));
    printer_ = std::make_unique<print::ProgramPrinter>();
    // Made after the tables are filled, because the window opens its table handles on creation.
    // makeUp() looks up controls without showing the window, so they must exist by the end of
    // init().
    form_ = std::make_unique<TPrintForm>(*printer_);
    controls::withWidgets(form_.get());
}

void PrintWindowTest::cleanup()
{
    // Modals left open by a failed test go first, before the window they may belong to. Then the
    // window is destroyed before the printer it was built on, and the alias with its tables last.
    closeLeftoverModals();
    form_.reset();
    printer_.reset();
    alias_.reset();
}

// A photograph of 240 x 300 pixels: 0.8 x 1 inch on paper.
QString PrintWindowTest::photoFile()
{
    const QString path = alias_->root() + QStringLiteral("/photo.bmp");
    QImage image(240, 300, QImage::Format_RGB32);
    image.fill(Qt::lightGray);
    QPainter painter(&image);
    painter.setBrush(Qt::darkBlue);
    painter.drawEllipse(60, 40, 120, 150);
    // The painter has to let go of the image before it is saved.
    painter.end();
    image.save(path, "BMP");
    return path;
}

void PrintWindowTest::showWindow()
{
    form_->show();
    // Key presses and focus need an active window, so showing it is not enough. A failure here
    // returns only from this helper, and the calling test goes on.
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
}

// Stops at the first closed handle. Tests that need to know which handle is in the wrong state
// loop over them on their own and name it.
bool PrintWindowTest::allHandlesOpen()
{
    for (db::Table* handle : form_->cardPrint().handlesInOrder())
        if (!handle->Active())
            return false;
    return true;
}

// An empty text or hint is an expectation too: the edit starts out empty, and the controls listed
// without a hint must have none. The double space in the label is part of the text compared.
void PrintWindowTest::makeUp_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("hint");
    QTest::addRow("Label1") << "Label1" << QRect(51, 19, 222, 22) << u("Введите  табельный номер")
                            << QString();
    QTest::addRow("TabNumEdit")
        << "TabNumEdit" << QRect(70, 45, 148, 23) << QString()
        << u("Для ввода номера дважды щелкните левой кнопкой мыши по полю окна редактирования");
    QTest::addRow("AllBtn") << "AllBtn" << QRect(40, 80, 265, 33) << u("Печать всего документа")
                            << QString();
    QTest::addRow("CHASTBtn") << "CHASTBtn" << QRect(48, 120, 257, 33) << u("&Частичная печать")
                              << u("Не печатаются \"Назначения и перемещения\" и \"Отпуск\"");
}

void PrintWindowTest::makeUp()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(QString, hint);
    QCOMPARE(form_->objectName(), QStringLiteral("PrintForm"));
    QCOMPARE(form_->windowTitle(), u("Вывод на печать "));
    QCOMPARE(form_->size(), QSize(369, 183));

    // Looked up as a plain QWidget, since the rows hold a label, an edit and buttons. The casts
    // below pick the text check that fits the kind found.
    auto* control = form_->findChild<QWidget*>(name);
    QVERIFY(control);
    QCOMPARE(control->geometry(), geometry);
    QCOMPARE(control->toolTip(), hint);
    if (auto* label = qobject_cast<QLabel*>(control))
        QCOMPARE(label->text(), text);
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        QCOMPARE(button->text(), text);
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        QCOMPARE(edit->text(), text);

    // The focus goes edit, AllBtn, CHASTBtn; AllBtn is the default button.
    QCOMPARE(form_->TabNumEdit()->nextInFocusChain(), form_->AllBtn());
    QCOMPARE(form_->AllBtn()->nextInFocusChain(), form_->CHASTBtn());
    // isDefault() belongs to QPushButton, hence the cast.
    QVERIFY(static_cast<QPushButton*>(form_->AllBtn())->isDefault());
}

void PrintWindowTest::handlesFollowTheWindow()
{
    // Open from creation on; closed with the window; opened again when it is shown.
    QVERIFY(allHandlesOpen());
    showWindow();
    // Closing only hides the window, and the object lives on in form_, so the same handles can be
    // checked as closed and then as open again.
    form_->close();
    QVERIFY(!form_->isVisible());
    for (db::Table* handle : form_->cardPrint().handlesInOrder())
        QVERIFY2(!handle->Active(), qPrintable(handle->objectName()));
    showWindow();
    QVERIFY(allHandlesOpen());
}

void PrintWindowTest::printRunStops_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("editAfter");
    // Both templates follow the "class objectName: text" form of ModalTurns. These boxes have no
    // object name, which leaves the space before the colon.
    const QString errorBox = QStringLiteral("QMessageBox : Error | %1");
    const QString report = QStringLiteral("QMessageBox : %1 | %2").arg(u("Личная карта"));
    // The edit is cleared after the two error boxes; the cases below keep the number typed, so
    // that the user can correct it or try again.
    QTest::addRow("nothing typed") << "" << errorBox.arg(u("Данные не были введены!")) << "";
    QTest::addRow("no such card") << "99" << errorBox.arg(u("Такой записи не существует!")) << "";
    // A photograph file that is gone: printing without it declined.
    QTest::addRow("photograph file missing, No")
        << "9"
        << QStringLiteral("QMessageBox : Confirm | %1")
               .arg(u("Файл фотографии %1/gone.bmp не найден. Печатать карточку без фотографии?"))
        << "9";
    QTest::addRow("photograph that is no picture")
        << "11" << report.arg(QStringLiteral("Bitmap image is not valid")) << "11";
    QTest::addRow("not a number")
        << "12a" << report.arg(u("'12a' is not a valid integer value for field 'NUMBER ID'"))
        << "12a";
}

void PrintWindowTest::printRunStops()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, editAfter);
    // The data function runs before init(), when there is no alias yet, so the row leaves a "%1"
    // for its folder. It is filled in here, for the alias of this very run.
    shown.replace(QStringLiteral("%1"), alias_->root());
    showWindow();
    form_->TabNumEdit()->setText(typed);
    // Two answers for the one box expected. A second box would be answered and show up in seen()
    // instead of blocking the test.
    ModalTurns user({answerNo, answerNo});
    QTest::mouseClick(form_->AllBtn(), Qt::LeftButton);
    // Gives the 10 ms timer a few more ticks, so that a modal coming up after the click returned
    // would be recorded as well.
    QTest::qWait(30);
    // That box and no dialog.
    QCOMPARE(user.seen(), QStringList{shown});
    QCOMPARE(form_->TabNumEdit()->text(), editAfter);
    QVERIFY(form_->isVisible());
}

void PrintWindowTest::cancellingThePrintDialog()
{
    showWindow();
    // A card without a photograph goes on to the dialogs; cancelling the set-up still leads
    // to the print dialog.
    form_->TabNumEdit()->setText(QStringLiteral("8"));
    {
        // The third answer is for the message box that follows when the print dialog is cancelled.
        // The inner block ends these turns before a second ModalTurns takes over further down.
        ModalTurns user({reject, reject, accept});
        QTest::mouseClick(form_->AllBtn(), Qt::LeftButton);
        QCOMPARE(user.seen(), (QStringList{u("print::PrinterSetupDialog PrinterSetupDialog1: "),
                                           u("QPrintDialog PrintDialog1: "),
                                           u("QMessageBox : Error | Принтер не установлен.")}));
    }
    // Cancelling the print dialog leaves the window as a finished run does: hidden, its edit empty
    // and its tables closed.
    QVERIFY(!form_->isVisible());
    QCOMPARE(form_->TabNumEdit()->text(), QString());
    for (db::Table* handle : form_->cardPrint().handlesInOrder())
        QVERIFY2(!handle->Active(), qPrintable(handle->objectName()));

    // Shown again, the window opens its tables and prints.
    showWindow();
    QVERIFY(allHandlesOpen());
    const QString pdf = alias_->root() + QStringLiteral("/again.pdf");
    form_->TabNumEdit()->setText(QStringLiteral("8"));
    ModalTurns user({chooseFile(pdf), accept});
    QTest::mouseClick(form_->AllBtn(), Qt::LeftButton);
    // Just the two dialogs: card 8 has no photograph to ask about, and no error box follows. "f13"
    // is the text the fixture puts into field 13.
    QCOMPARE(user.seen().size(), 2);
    QVERIFY(pdfText(pdf).contains(u("f13")));
}

void PrintWindowTest::missingPhotographPrintsWithout()
{
    showWindow();
    const QString pdf = alias_->root() + QStringLiteral("/without.pdf");
    form_->TabNumEdit()->setText(QStringLiteral("9"));
    // The question about the photograph comes before the two dialogs, and Yes leads on to them.
    ModalTurns user({answerYes, chooseFile(pdf), accept});
    QTest::mouseClick(form_->AllBtn(), Qt::LeftButton);
    QCOMPARE(user.seen().size(), 3);
    QVERIFY(user.seen().first().contains(u("Печатать карточку без фотографии?")));
    QVERIFY(pdfText(pdf).contains(u("f13")));
    QCOMPARE(form_->TabNumEdit()->text(), QString());
    // Without the photograph: the PDF has no image in it.
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains("/Subtype /Image"));
}

void PrintWindowTest::formT2Window()
{
    // Built on the same printer as form_, which exists beside it with table handles of its own.
    TT2Form form(*printer_);
    controls::withWidgets(&form);
    QCOMPARE(form.objectName(), QStringLiteral("T2Form"));
    QCOMPARE(form.windowTitle(), u("Форма Т-2"));
    auto* label = form.findChild<QLabel*>(QStringLiteral("Label1"));
    QVERIFY(label);
    QCOMPARE(label->text(), u("Введите  табельный номер"));
    QCOMPARE(form.TabNumEdit()->nextInFocusChain(), form.PrintBtn());
    QVERIFY(static_cast<QPushButton*>(form.PrintBtn())->isDefault());
    for (db::Table* handle : form.cardPrint().handlesInOrder())
        QVERIFY2(handle->Active(), qPrintable(handle->objectName()));

    // The print window's checks, with its messages, before any dialog.
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // The same checks as in printRunStops(), here with answers that would also accept a dialog, so
    // a print dialog opened by mistake would be recorded too.
    const struct {
        const char* typed;
        const char* shown;
    } stops[] = {{"", "Данные не были введены!"}, {"99", "Такой записи не существует!"}};
    for (const auto& stop : stops) {
        form.TabNumEdit()->setText(QString::fromLatin1(stop.typed));
        ModalTurns user({accept, accept});
        QTest::mouseClick(form.PrintBtn(), Qt::LeftButton);
        QTest::qWait(30);
        QCOMPARE(user.seen(),
                 QStringList{QStringLiteral("QMessageBox : Error | ") + u(stop.shown)});
        QCOMPARE(form.TabNumEdit()->text(), QString());
    }
    // Cancelled at the print dialog: the window closes with its handles.
    form.TabNumEdit()->setText(QStringLiteral("7"));
    {
        ModalTurns user({reject, reject, accept});
        // Return in the edit starts the print, because PrintBtn is the default button.
        QTest::keyClick(form.TabNumEdit(), Qt::Key_Return);
        // The last entry is enough here: it is reached only after the set-up and print dialogs
        // have both been answered.
        QCOMPARE(user.seen().last(), u("QMessageBox : Error | Принтер не установлен."));
    }
    QVERIFY(!form.isVisible());
    for (db::Table* handle : form.cardPrint().handlesInOrder())
        QVERIFY2(!handle->Active(), qPrintable(handle->objectName()));
}

void PrintWindowTest::formT2ToPdf()
{
    // A card whose photograph is gone prints its form all the same: the form has none.
    TT2Form form(*printer_);
    // A5 is the card's paper in this test. It is 148 mm or about 420 points wide, while the form
    // must come out at A4's 210 mm, which is 210 / 25.4 * 72 or about 595 points.
    printer_->device().setPageSize(QPageSize(QPageSize::A5));
    // Gives the dates 10.02.2001 to 29.02.2001. They are stored as text, so the last one need not
    // exist in the calendar. The first and the last are looked for in the PDF, so a list cut short
    // would show.
    for (int i = 0; i < 20; ++i)
        fixture::addAppointment(9, QStringLiteral("%1.02.2001").arg(i + 10));
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    const QString pdf = alias_->root() + QStringLiteral("/t2.pdf");
    form.TabNumEdit()->setText(QStringLiteral("9"));
    // No handler for a question about the photograph, although card 9 names a missing file: this
    // form must not ask.
    ModalTurns user({chooseFile(pdf), accept});
    QTest::mouseClick(form.PrintBtn(), Qt::LeftButton);
    QCOMPARE(user.seen().size(), 2);
    QCOMPARE(form.TabNumEdit()->text(), QString());

    const QString text = pdfText(pdf);
    for (const char* expected :
         {"Унифицированная форма № Т-2", "ЛИЧНАЯ КАРТОЧКА РАБОТНИКА № 9", "I. ОБЩИЕ СВЕДЕНИЯ",
          "II. СВЕДЕНИЯ О ВОИНСКОМ УЧЕТЕ", "III. ПРИЕМ НА РАБОТУ И ПЕРЕВОДЫ НА ДРУГУЮ РАБОТУ",
          "VIII. ОТПУСК", "X. ДОПОЛНИТЕЛЬНЫЕ СВЕДЕНИЯ", "f13", "f14", "f50", "PREDPR #110",
          "10.02.2001", "29.02.2001", "Работник кадровой службы"})
        QVERIFY2(text.contains(u(expected)), expected);
    QVERIFY(text.count(QLatin1Char('\f')) >= 2);
    // On A4 upright, whatever paper the card goes on; the printer keeps the card's paper.
    QVERIFY(pdfText(pdf, {QStringLiteral("-bbox")}).contains(QStringLiteral("<page width=\"595.")));
    // The print on A4 must not leave its paper behind in the shared printer.
    QCOMPARE(printer_->device().pageLayout().pageSize().id(), QPageSize::A5);
}

void PrintWindowTest::printsToPdf_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("full");
    // The first column says how the print is started and is matched by text in printsToPdf(); the
    // second says whether the card comes out with its leave and appointment sections.
    QTest::addRow("AllBtn") << "AllBtn" << true;
    QTest::addRow("Enter in the edit") << "Enter" << true;
    QTest::addRow("double-click on the edit") << "DoubleClick" << true;
    QTest::addRow("CHASTBtn") << "CHASTBtn" << false;
    QTest::addRow("Enter on CHASTBtn") << "EnterOnCHASTBtn" << false;
    QTest::addRow("Alt+Ч") << "Alt+Ч" << false;
    // Cancelling the set-up leaves the printer as chosen before, and the print goes on.
    QTest::addRow("AllBtn, set-up cancelled") << "AllBtn, cancel set-up" << true;
}

void PrintWindowTest::printsToPdf()
{
    QFETCH(QString, how);
    QFETCH(bool, full);
    showWindow();
    const QString pdf = alias_->root() + QStringLiteral("/card.pdf");
    form_->TabNumEdit()->setText(QStringLiteral("7"));
    const bool cancelSetUp = how.endsWith(QStringLiteral("cancel set-up"));
    // When the set-up is cancelled nobody picks the PDF there, so the printer has to be sent to
    // the file beforehand.
    if (cancelSetUp) {
        printer_->device().setOutputFormat(QPrinter::PdfFormat);
        printer_->device().setOutputFileName(pdf);
    }
    // The third answer is a spare: an unexpected error box is then recorded and fails the
    // comparison instead of blocking the test.
    ModalTurns user({cancelSetUp ? ModalTurns::Handler(reject) : chooseFile(pdf), accept, accept});
    // Covers both AllBtn rows, as they differ only in how the set-up dialog is answered.
    if (how.startsWith(QStringLiteral("AllBtn"))) {
        QTest::mouseClick(form_->AllBtn(), Qt::LeftButton);
    } else if (how == "Enter") {
        form_->TabNumEdit()->setFocus();
        QTest::keyClick(form_->TabNumEdit(), Qt::Key_Return);
    } else if (how == "DoubleClick") {
        QTest::mouseDClick(form_->TabNumEdit(), Qt::LeftButton);
    } else if (how == "CHASTBtn") {
        QTest::mouseClick(form_->CHASTBtn(), Qt::LeftButton);
    } else if (how == "EnterOnCHASTBtn") {
        // With the focus on CHASTBtn, Return must press it and not AllBtn, the default button; the
        // missing sections in the PDF tell which one it was.
        form_->CHASTBtn()->setFocus();
        QTest::keyClick(form_->CHASTBtn(), Qt::Key_Return);
    } else {
        // A mnemonic presses its button a moment later, as a click that shows.
        QTest::sendKeyEvent(QTest::Click, form_.get(), Qt::Key(0x0427), u("Ч"), Qt::AltModifier);
    }
    // The mouse and Enter ways are through by now, but a mnemonic fires later, so its dialogs run
    // inside this wait. The wait ends only when the click has been dealt with, and by then the PDF
    // is written.
    QTRY_COMPARE_WITH_TIMEOUT(user.seen().size(), 2, 3000);
    QCOMPARE(user.seen(), (QStringList{u("print::PrinterSetupDialog PrinterSetupDialog1: "),
                                       u("QPrintDialog PrintDialog1: ")}));
    QCOMPARE(form_->TabNumEdit()->text(), QString());

    const QString text = pdfText(pdf);
    // One text from each part of the card. "NATION #101" is the fixture's entry for code 1 + 100,
    // so it shows that the code was looked up in its reference table.
    for (const char* expected :
         {"ЛИЧНАЯ КАРТОЧКА №", "Табельный номер", "f13", "Паспорт(Серия)", "NATION #101",
          "5. ДОПОЛНИТЕЛЬНЫЕ СВЕДЕНИЯ", "f50", "Личная подпись"})
        QVERIFY2(text.contains(u(expected)), expected);
    QCOMPARE(text.contains(u("4. ОТПУСК")), full);
    QCOMPARE(text.contains(u("3. НАЗНАЧЕНИЯ И ПЕРЕМЕЩЕНИЯ")), full);
    QCOMPARE(text.contains(u("Подпись владельца трудовой книжки")), full);
    // The full card runs over two pages, its listings with section 5 and the signature on
    // the second; the partial one keeps to one.
    QCOMPARE(text.count(QLatin1Char('\f')), full ? 2 : 1);
}

void PrintWindowTest::pdfPlacesTextsInInches_data()
{
    QTest::addColumn<int>("resolution");
    QTest::addRow("300 dpi") << 300;
    QTest::addRow("1200 dpi") << 1200;
}

void PrintWindowTest::pdfPlacesTextsInInches()
{
    QFETCH(int, resolution);
    // Whatever the device's resolution, 300 units make an inch: 72 points.
    QPrinter& printer = printer_->device();
    // Set before the dialogs run. The expected places below are the same for both resolutions, so
    // a print that mixed up device dots and units would fail at one of them.
    printer.setResolution(resolution);
    showWindow();
    const QString pdf = alias_->root() + QStringLiteral("/inches.pdf");
    form_->TabNumEdit()->setText(QStringLiteral("7"));
    ModalTurns user({chooseFile(pdf), accept});
    QTest::mouseClick(form_->CHASTBtn(), Qt::LeftButton);
    QCOMPARE(user.seen().size(), 2);

    // The card's coordinates start at the corner of the printable area, while the PDF's count from
    // the corner of the sheet, so the margins have to be added.
    const QRectF paper = printer.pageLayout().paintRect(QPageLayout::Point);
    const QMultiHash<QString, Word> words = pdfWords(pdf);
    // Places in units of 1/300 inch. For example "f13" at 500, 120 should stand 500 * 72 / 300 =
    // 120 points right of the left margin and 28.8 points below the top one.
    const struct {
        const char* word;
        int x, y;
    } placed[] = {
        {"Табельный", 200, 80}, {"f13", 500, 120},  {"Образование", 800, 400},
        {"f37", 500, 2520},     {"f50", 200, 2800}, {"Личная", 1000, 2880},
    };
    for (const auto& p : placed) {
        const QList<Word> found = words.values(u(p.word));
        // The word must occur just once, or the place compared might be that of another text.
        QVERIFY2(found.size() == 1, p.word);
        const Word& w = found.first();
        QCOMPARE(w.page, 0);
        QVERIFY2(qAbs(w.x - (paper.left() + p.x * 72.0 / 300)) < 3, p.word);
        // The word's box starts a little below the line's top.
        const double top = paper.top() + p.y * 72.0 / 300;
        // Allows for the gap above the letters: the box may start from 1 point above the line's
        // top to 6 points below it.
        QVERIFY2(w.y >= top - 1 && w.y < top + 6, p.word);
    }
    // A caption wider than the room before its value is drawn narrower, not over it.
    const QList<Word> caption = words.values(u("профессии"));
    // The fixture puts the number 21 into field 21, and "профессии" is a word of the caption
    // before it.
    const QList<Word> value = words.values(u("21"));
    QCOMPARE(caption.size(), 1);
    QCOMPARE(value.size(), 1);
    QVERIFY(caption.first().right <= value.first().x);
    // The caption must also end within 10 points of its value: it is narrowed to fill its room,
    // not squeezed further than needed or cut off.
    QVERIFY(caption.first().right > value.first().x - 10);
}

void PrintWindowTest::longValuesStayOnThePaper()
{
    // Address, issuing office and enlistment office at their full 100 characters, the
    // lines nothing stands to the right of.
    const QString address = u("603000, г. Нижний Новгород, Верхне-Волжская набережная, "
                              "дом 18, корпус 2, квартира 147, подъезд 3, этаж 9, домофон 147")
                                .left(100);
    const QString office = u("Объединённый военный комиссариат Нижегородского и Советского "
                             "районов города Нижнего Новгорода Нижегородской области")
                               .left(100);
    // Shows that the texts were long enough for left(100) to cut; a shorter one would make the
    // test easier than it claims.
    QCOMPARE(address.size(), 100);
    QCOMPARE(office.size(), 100);
    // Card 10 is not among those of init(). The address goes into fields 40 and 39 and the office
    // into field 48.
    fixture::addCard(fixture::card(10, {40, address, 39, address, 48, office}));
    showWindow();
    const QString pdf = alias_->root() + QStringLiteral("/long.pdf");
    form_->TabNumEdit()->setText(QStringLiteral("10"));
    ModalTurns user({chooseFile(pdf), accept});
    QTest::mouseClick(form_->CHASTBtn(), Qt::LeftButton);
    QCOMPARE(user.seen().size(), 2);

    const QRectF paper = printer_->device().pageLayout().paintRect(QPageLayout::Point);
    const QMultiHash<QString, Word> words = pdfWords(pdf);
    // Every word of them is on the page, none beyond its printable area.
    for (const QString& word : (address + QLatin1Char(' ') + office).split(QLatin1Char(' '))) {
        // The address is printed twice, so its words are found more than once, and each place is
        // checked. A word missing altogether means that the text was cut.
        const QList<Word> found = words.values(word);
        QVERIFY2(!found.isEmpty(), qPrintable(word));
        // Half a point is left for rounding in the PDF's coordinates.
        for (const Word& w : found)
            QVERIFY2(w.right <= paper.right() + 0.5, qPrintable(word));
    }
}

void PrintWindowTest::printsThePagesAskedFor_data()
{
    // The full card of 7 takes two pages: the card, its listings with section 5 and the
    // signature.
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QStringList>("pages"); // a word of each page printed
    QTest::addRow("first") << 1 << 1 << QStringList{u("Табельный")};
    QTest::addRow("second") << 2 << 2 << QStringList{u("ДОПОЛНИТЕЛЬНЫЕ")};
    // The card has no page 3, so the range ends with page 2 and only that one comes out.
    QTest::addRow("second and beyond the last") << 2 << 3 << QStringList{u("ДОПОЛНИТЕЛЬНЫЕ")};
}

void PrintWindowTest::printsThePagesAskedFor()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QStringList, pages);
    showWindow();
    const QString pdf = alias_->root() + QStringLiteral("/pages.pdf");
    form_->TabNumEdit()->setText(QStringLiteral("7"));
    // The print dialog's "pages from ... to ...".
    const auto askPages = [from, to](QWidget* dialog) {
        // These are the object names inside Qt's own print dialog, not names this program gives.
        auto* range = dialog->findChild<QAbstractButton*>(QStringLiteral("printRange"));
        auto* first = dialog->findChild<QSpinBox*>(QStringLiteral("from"));
        auto* last = dialog->findChild<QSpinBox*>(QStringLiteral("to"));
        QVERIFY(range && first && last);
        range->click();
        // The end goes in before the start, so that a start of 2 can't land past an end that is
        // not set yet.
        last->setValue(to);
        first->setValue(from);
        accept(dialog);
    };
    ModalTurns user({chooseFile(pdf), askPages});
    QTest::mouseClick(form_->AllBtn(), Qt::LeftButton);
    QCOMPARE(user.seen().size(), 2);

    const QString text = pdfText(pdf);
    // The form feed after the last page would leave an empty part behind it, which is skipped so
    // that the parts match the pages.
    const QStringList printed = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    // Also keeps printed[i] below within bounds, as a difference in size ends the test here.
    QCOMPARE(printed.size(), pages.size());
    // Each page is checked for both words: it must hold its own and not the other. Page 2 alone
    // has to contain "ДОПОЛНИТЕЛЬНЫЕ" and must not contain "Табельный".
    const QStringList words = {u("Табельный"), u("ДОПОЛНИТЕЛЬНЫЕ")};
    for (qsizetype i = 0; i < pages.size(); ++i)
        for (const QString& word : words)
            QVERIFY2(printed[i].contains(word) == (word == pages[i]), qPrintable(word));

    // The next print offers all pages again.
    const QString again = alias_->root() + QStringLiteral("/again.pdf");
    // The number has to be typed again, since a finished print clears the edit.
    form_->TabNumEdit()->setText(QStringLiteral("7"));
    ModalTurns next({chooseFile(again), accept});
    QTest::mouseClick(form_->AllBtn(), Qt::LeftButton);
    QCOMPARE(next.seen().size(), 2);
    // Two form feeds are two pages, so the range chosen before is gone from the printer.
    QCOMPARE(pdfText(again).count(QLatin1Char('\f')), 2);
}

void PrintWindowTest::printerSetUp()
{
    // A printer of its own, apart from printer_, so the dialog can be tested without the print
    // window.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString());
    const QPageLayout before = printer.pageLayout();
    print::PrinterSetupDialog dialog(printer);
    auto* printers = dialog.findChild<QComboBox*>(QStringLiteral("printerName"));
    auto* file = dialog.findChild<QLineEdit*>(QStringLiteral("outputFile"));
    auto* left = dialog.findChild<QDoubleSpinBox*>(QStringLiteral("leftMargin"));
    auto* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    QVERIFY(printers && file && left && ok);

    // The PDF file is the last choice, after the system's printers, and needs a name.
    QCOMPARE(printers->currentText(), print::PrinterSetupDialog::pdfChoice());
    QCOMPARE(printers->currentIndex(), printers->count() - 1);
    QVERIFY(file->isEnabled());
    QVERIFY(!ok->isEnabled());
    // A name of blanks counts as no name.
    file->setText(QStringLiteral("  "));
    QVERIFY(!ok->isEnabled());
    const QString pdf = alias_->root() + QStringLiteral("/setup.pdf");
    file->setText(pdf);
    QVERIFY(ok->isEnabled());
    left->setValue(25);
    QCOMPARE(printer.pageLayout(), before); // nothing reaches the printer before OK
    ok->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(printer.outputFileName(), pdf);
    // The dialog's margins are in millimetres, so the layout is asked in that unit whatever it
    // uses itself.
    QCOMPARE(printer.pageLayout().margins(QPageLayout::Millimeter).left(), 25.0);

    // Shown again, the dialog starts from what the printer holds.
    print::PrinterSetupDialog again(printer);
    QCOMPARE(again.findChild<QLineEdit*>(QStringLiteral("outputFile"))->text(), pdf);
    QCOMPARE(again.findChild<QDoubleSpinBox*>(QStringLiteral("leftMargin"))->value(), 25.0);
}

void PrintWindowTest::marginsMustLeaveRoom_data()
{
    QTest::addColumn<int>("paper");
    QTest::addColumn<bool>("landscape");
    QTest::addColumn<QList<double>>("margins"); // left, top, right, bottom in millimetres
    QTest::addColumn<bool>("taken");
    QTest::addRow("A4 upright") << int(QPageSize::A4) << false << QList<double>{10, 10, 10, 10}
                                << true;
    // A5 lying across is 148 mm high, and 100 + 100 mm of margins are more than that. In the next
    // row 80 + 80 mm exceed the same 148 mm, this time as the width.
    QTest::addRow("A5 across, top and bottom over its height")
        << int(QPageSize::A5) << true << QList<double>{10, 100, 10, 100} << false;
    QTest::addRow("A5 upright, sides over its width")
        << int(QPageSize::A5) << false << QList<double>{80, 10, 80, 10} << false;
    // Margins of 72 + 72 mm leave 4 mm of the 148 for text, which is enough for a line; 73 + 73 mm
    // in the next row leave 2 mm, which is not. The limit lies between the two.
    QTest::addRow("A5 across, room for one line")
        << int(QPageSize::A5) << true << QList<double>{10, 72, 10, 72} << true;
    QTest::addRow("A5 across, less than a line")
        << int(QPageSize::A5) << true << QList<double>{10, 73, 10, 73} << false;
}

void PrintWindowTest::marginsMustLeaveRoom()
{
    QFETCH(int, paper);
    QFETCH(bool, landscape);
    QFETCH(QList<double>, margins);
    QFETCH(bool, taken);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    // Without a file name OK would be disabled for that reason, and the test would say nothing
    // about the margins.
    printer.setOutputFileName(alias_->root() + QStringLiteral("/margins.pdf"));
    const QPageLayout before = printer.pageLayout();
    print::PrinterSetupDialog dialog(printer);
    auto* paperBox = dialog.findChild<QComboBox*>(QStringLiteral("paperSize"));
    auto* across = dialog.findChild<QAbstractButton*>(QStringLiteral("landscape"));
    auto* upright = dialog.findChild<QAbstractButton*>(QStringLiteral("portrait"));
    auto* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    QVERIFY(paperBox && across && upright && ok);
    // Each entry carries its QPageSize id as data, so the paper is found without relying on its
    // name or place in the list.
    paperBox->setCurrentIndex(paperBox->findData(paper));
    (landscape ? across : upright)->click();
    // In the same order as the numbers in the "margins" column: left, top, right, bottom.
    const char* names[] = {"leftMargin", "topMargin", "rightMargin", "bottomMargin"};
    for (int i = 0; i < 4; ++i)
        dialog.findChild<QDoubleSpinBox*>(QString::fromLatin1(names[i]))->setValue(margins[i]);

    // Margins that leave the page no room for a line are not taken.
    QCOMPARE(ok->isEnabled(), taken);
    dialog.show();
    // Return is tried besides the state of the button, as it must not get past a disabled OK: the
    // dialog stays open and the printer keeps its layout.
    QTest::keyClick(&dialog, Qt::Key_Return);
    if (!taken) {
        QVERIFY(dialog.isVisible());
        QCOMPARE(printer.pageLayout(), before);
        return;
    }
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    const QMarginsF set = printer.pageLayout().margins(QPageLayout::Millimeter);
    QCOMPARE(set.top(), margins[1]);
    // LinePitch is in the card's units, so it is turned into device dots before it is compared
    // with the printable height.
    QVERIFY(printer.height() >= print::LinePitch * printer.resolution() / print::UnitsPerInch);
}

// The tests show real windows and dialogs, so this main creates a QApplication and needs a
// platform that can activate windows.
QTEST_MAIN(PrintWindowTest)
#include "test_print_window.moc"
