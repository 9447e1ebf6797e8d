/*
 * Draws a metafile in a separate helper process, so that a crash or hang there costs one picture
 * and not the program. renderMetafile() finds the helper, writes the data to its input, collects
 * its output in a local event loop under a deadline, and turns the way it ended into an image or
 * an error text. The answer is a header of magic, width and height followed by the pixels, and it
 * is checked before use.
 */
#include "MetafileHelper.h"

#include "wmfhelper/protocol.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTimer>
#include <cstring>

namespace controls
{

namespace
{

LoadedPicture failure(const QString& message)
{
    LoadedPicture picture;
    picture.error = message;
    return picture;
}

QString notValid()
{
    return QStringLiteral("Metafile is not valid");
}

QString helperPath()
{
    for (const QString& candidate : metafileHelperCandidates()) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable())
            return info.absoluteFilePath();
    }
    return {};
}

// Shows the wait cursor for its lifetime, where there are windows to show it over.
class WaitCursor
{
public:
    // Override cursors need a GUI application; under a plain QCoreApplication the cast gives null
    // and nothing is set or restored.
    WaitCursor() : shown_(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
    {
        if (shown_)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~WaitCursor()
    {
        if (shown_)
            QGuiApplication::restoreOverrideCursor();
    }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    bool shown_;
};

// The bitmap the helper answered with, or a null image when the answer is not one.
QImage pictureFrom(const QByteArray& answer)
{
    if (answer.size() < WMF_HELPER_HEADER_BYTES)
        return {};
    quint32 header[3];
    std::memcpy(header, answer.constData(), sizeof header);
    const quint32 width = header[1];
    const quint32 height = header[2];
    if (header[0] != WMF_HELPER_MAGIC || width == 0 || height == 0 || width > WMF_HELPER_MAX_SIDE ||
        height > WMF_HELPER_MAX_SIDE)
        return {};
    // Computed in 64 bits so the product cannot wrap. A 2 by 3 picture needs exactly 24 bytes
    // after the header; one byte more or less rejects the answer.
    const qint64 bytes = qint64(width) * height * 4;
    if (answer.size() != WMF_HELPER_HEADER_BYTES + bytes)
        return {};
    QImage image(int(width), int(height), QImage::Format_ARGB32);
    if (image.isNull())
        return {};
    const char* pixels = answer.constData() + WMF_HELPER_HEADER_BYTES;
    // Rows arrive top to bottom without padding, 4 bytes a pixel in the layout of Format_ARGB32.
    for (int row = 0; row < int(height); ++row)
        std::memcpy(image.scanLine(row), pixels + qint64(row) * width * 4, width * 4);
    return image;
}

} // namespace

QStringList metafileHelperCandidates()
{
    const QString programDir = QCoreApplication::applicationDirPath();
    const QString name = QStringLiteral(WMF_HELPER_NAME);
    // In order of preference: with the program in /usr/bin, first that directory, then
    // /usr/libexec/kartoteka.
    return {QDir(programDir).filePath(name),
            QDir::cleanPath(programDir + QStringLiteral("/../libexec/kartoteka/") + name)};
}

LoadedPicture renderMetafile(const QByteArray& data)
{
    if (data.isEmpty())
        return failure(notValid());
    if (data.size() > WMF_HELPER_MAX_INPUT)
        return failure(QStringLiteral("Metafile is too large to be drawn"));
    const QString program = helperPath();
    if (program.isEmpty())
        return failure(
            QStringLiteral("Metafiles cannot be drawn: the program %1 is not installed (looked "
                           "for as %2)")
                .arg(QStringLiteral(WMF_HELPER_NAME),
                     metafileHelperCandidates().join(QStringLiteral(" and "))));

    // The largest answer a well-behaved helper can give; anything beyond is not one.
    constexpr qint64 answerLimit =
        WMF_HELPER_HEADER_BYTES + qint64(WMF_HELPER_MAX_SIDE) * WMF_HELPER_MAX_SIDE * 4;

    WaitCursor waitCursor;
    QProcess helper;
    helper.setProgram(program);
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Declared after the helper and so destroyed before it: the connections below have the loop as
    // context and end with it, so the helper's destructor cannot call into locals that are gone.
    QEventLoop loop;
    QByteArray answer;
    bool finished = false;
    bool timedOut = false;
    bool overlong = false;
    bool notStarted = false;
    QObject::connect(&helper, &QProcess::readyReadStandardOutput, &loop, [&] {
        answer += helper.readAllStandardOutput();
        // Stops a helper that keeps writing from filling memory; the kill leads to finished, which
        // ends the wait.
        if (answer.size() > answerLimit && !overlong) {
            overlong = true;
            helper.kill();
        }
    });
    QObject::connect(&helper, &QProcess::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    // A process that fails to start never emits finished, so this case has to end the loop itself.
    // Other errors are left to finished or the deadline.
    QObject::connect(&helper, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            notStarted = true;
            loop.quit();
        }
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        helper.kill(); // its finishing ends the wait
    });

    helper.start(QIODevice::ReadWrite);
    if (!notStarted) {
        deadline.start(metafileSecondsAllowed * 1000);
        helper.write(data);
        // Closes only after the pending data is written, and gives the helper its end of input.
        helper.closeWriteChannel();
        // A quit() issued before exec() has no effect, so the flags are tested first; otherwise
        // the loop could wait for a signal already delivered. User input is held back meanwhile,
        // but other events still run.
        if (!finished && !notStarted)
            loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (!finished && !notStarted) {
        // The wait was cut short (the program is quitting): the helper goes with it.
        helper.kill();
        helper.waitForFinished(1000);
        return failure(notValid());
    }
    if (notStarted)
        return failure(QStringLiteral("Metafiles cannot be drawn: %1 cannot be started (%2)")
                           .arg(program, helper.errorString()));
    // Picks up output not yet read. It may pass the limit here, but pictureFrom() accepts only the
    // exact size.
    answer += helper.readAllStandardOutput();

    // Tested before the exit status, because the kill at the deadline also counts as an abnormal
    // exit and would hide this message.
    if (timedOut)
        return failure(QStringLiteral("Metafile is not valid: it takes more than %1 seconds to "
                                      "draw")
                           .arg(metafileSecondsAllowed));
    if (overlong || helper.exitStatus() != QProcess::NormalExit)
        return failure(notValid()); // the renderer died on it
    switch (helper.exitCode()) {
    case WMF_HELPER_OK:
        break;
    case WMF_HELPER_NO_MEMORY:
        return failure(QStringLiteral("Out of memory while drawing the metafile"));
    case WMF_HELPER_FAILED:
        return failure(QStringLiteral("Metafile cannot be drawn"));
    case WMF_HELPER_TOO_LARGE:
        return failure(QStringLiteral("Metafile is too large to be drawn"));
    default:
        return failure(notValid());
    }
    LoadedPicture picture;
    picture.image = pictureFrom(answer);
    // A success code alone is not enough: a malformed answer is reported as an error too.
    if (picture.image.isNull())
        picture.error = notValid();
    return picture;
}

} // namespace controls
