#include "ProgramFont.h"

#include <QApplication>
#include <QFont>

namespace controls
{

namespace
{
// The windows are laid out in pixels for a small system font; this size keeps the longest
// captions inside their places.
constexpr int programFontPixels = 12;
} // namespace

void useProgramFont()
{
    QFont font = QApplication::font();
    font.setPixelSize(programFontPixels);
    QApplication::setFont(font);
}

} // namespace controls
