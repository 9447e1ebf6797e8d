// The windows that the card dialog and the main window show: each with its class, object
// name, caption and size.
#include "card/TDelForm.h"
#include "card/TEditForm.h"
#include "card/TNasnForm.h"
#include "card/TOtpuskForm.h"
#include "controls/BuiltOnShow.h"

#include <QTest>
#include <functional>
#include <memory>

using Factory = std::function<std::unique_ptr<QWidget>()>;
// Lets a factory travel through a test data column, whose values are handled by Qt's meta-type
// system.
Q_DECLARE_METATYPE(Factory)

template <typename W> Factory make()
{
    // The row stores a way to build the window, not the window itself, so a widget exists only
    // while its own row runs.
    return [] {
        auto window = std::make_unique<W>();
        controls::withWidgets(window.get());
        // Ownership passes to a base-class pointer, so one column type serves all four windows;
        // QWidget's virtual destructor still destroys the real class.
        return std::unique_ptr<QWidget>(std::move(window));
    };
}

class TestCardWindows : public QObject
{
    Q_OBJECT
private slots:
    void window_data();
    void window();
};

void TestCardWindows::window_data()
{
    QTest::addColumn<Factory>("create");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QSize>("size");
    // Values must follow the column order and types above; plain literals are stored as QString,
    // decoded from UTF-8, so the Cyrillic captions compare correctly.
    QTest::addRow("deletion") << make<TDelForm>() << "TDelForm"
                              << "DelForm"
                              << "Удаление записи" << QSize(574, 321);
    QTest::addRow("selection") << make<TEditForm>() << "TEditForm"
                               << "EditForm"
                               << "Редактирование данных" << QSize(574, 257);
    QTest::addRow("appointments") << make<TNasnForm>() << "TNasnForm"
                                  << "NasnForm"
                                  << "НАЗНАЧЕНИЯ И ПЕРЕМЕЩЕНИЯ" << QSize(535, 437);
    QTest::addRow("leave") << make<TOtpuskForm>() << "TOtpuskForm"
                           << "OtpuskForm"
                           << "ОТПУСК" << QSize(525, 424);
}

void TestCardWindows::window()
{
    QFETCH(Factory, create);
    QFETCH(QString, className);
    QFETCH(QString, objectName);
    QFETCH(QString, caption);
    QFETCH(QSize, size);
    // Owned here because a failed QCOMPARE returns from the function at once, and the window must
    // still be destroyed.
    const std::unique_ptr<QWidget> window = create();
    // metaObject() is virtual, so this names the real class behind the QWidget pointer, provided
    // that class declares Q_OBJECT.
    QCOMPARE(QString::fromLatin1(window->metaObject()->className()), className);
    QCOMPARE(window->objectName(), objectName);
    QCOMPARE(window->windowTitle(), caption);
    // size() leaves out the window frame, so the expected sizes are those of the client area.
    QCOMPARE(window->size(), size);
    QVERIFY(window->isWindow());
    QVERIFY(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(!(window->windowFlags() & Qt::WindowMaximizeButtonHint));
}

QTEST_MAIN(TestCardWindows)
#include "test_card_windows.moc"
