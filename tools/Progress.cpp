/*
 * Redraws one line of standard error in place. The owner may call update() as often as it likes,
 * since the clock started in the constructor limits the drawing, and finish(), which the
 * destructor also calls, erases the line if one was drawn.
 */
#include "Progress.h"

#include <cstdio>
#include <unistd.h>

namespace
{

constexpr qint64 quietMs = 1000; // work shorter than this shows no bar
constexpr qint64 redrawMs = 100;
constexpr int barWidth = 30;

} // namespace

Progress::Progress(const QString& label, qint64 total)
    : label_(label), total_(total), terminal_(::isatty(STDERR_FILENO) == 1)
{
    started_.start();
}

void Progress::update(qint64 done)
{
    if (!terminal_ || total_ <= 0)
        return;
    const qint64 now = started_.elapsed();
    if (now < quietMs || now - lastDrawMs_ < redrawMs)
        return;
    lastDrawMs_ = now;
    // Capped so the dots can't go negative; 45 of 60 gives 22 marks and 8 dots.
    const double share = std::min(1.0, static_cast<double>(done) / static_cast<double>(total_));
    const int filled = static_cast<int>(share * barWidth);
    const QByteArray bar = QByteArray(filled, '#') + QByteArray(barWidth - filled, '.');
    std::fprintf(stderr, "\r%s [%s] %3d%%", qPrintable(label_), bar.constData(),
                 static_cast<int>(share * 100));
    std::fflush(stderr);
    drawn_ = true;
}

void Progress::finish()
{
    if (!drawn_)
        return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    drawn_ = false;
}
