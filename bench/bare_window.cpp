// A bare Qt window, shown and closed after its first paint: the floor the program's start-up
// is measured against.
#include "FirstPaint.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Личная карта"));
    window.resize(628, 100);
    new QuitAfterFirstPaint(&window);
    window.show();
    return QApplication::exec();
}
