// A bare Qt window, shown and closed after its first paint: the floor the program's start-up
// is measured against.
//   kartoteka-bench-bare          an empty window
//   kartoteka-bench-bare --menu   the same window with a menu bar of the main window's titles:
//                                 the floor of any window that draws text, which pays for the
//                                 font database, the style's menu pictures and text layout
#include "FirstPaint.h"

#include <QApplication>
#include <QMenuBar>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Личная карта"));
    if (argc > 1 && QByteArray(argv[1]) == "--menu") {
        auto* menus = new QMenuBar(&window);
        for (const char* title : {"Данные", "Просмотр", "Отчет", "Редактирование таблиц", "Help"})
            menus->addMenu(QString::fromUtf8(title));
        (new QVBoxLayout(&window))->setMenuBar(menus);
    }
    window.resize(628, 100);
    new QuitAfterFirstPaint(&window);
    window.show();
    return QApplication::exec();
}
