// The outer size of a window under a real window manager, which frames it with a border and a
// title bar: a window whose layout gives its outer size has a frame of that size and a client
// area of what remains inside it; one whose layout gives its client area has the frame on top.
// The test starts an X server and a window manager of its own.
#include "controls/WindowBehaviour.h"

#include <QApplication>
#include <QProcess>
#include <QTest>
#include <QWindow>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{

const QSize laidOut(300, 200);

// A window laid out at 300 x 200, fixed or resizable.
struct Window : QWidget {
    explicit Window(bool fixed, bool outer)
    {
        if (fixed)
            setFixedSize(laidOut);
        else
            resize(laidOut);
        behaviour = new controls::WindowBehaviour(this);
        if (outer)
            behaviour->setOuterSizeFromLayout();
        move(40, 40);
    }
    QMargins frame() const { return windowHandle()->frameMargins(); }
    controls::WindowBehaviour* behaviour;
};

// Shown and framed by the window manager (which may still be starting: it frames the windows
// it finds as it comes up).
void showFramed(Window& window)
{
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, 30000));
    QTRY_VERIFY_WITH_TIMEOUT(window.frame().top() > window.frame().bottom(), 30000);
}

} // namespace

class TestWindowFrame : public QObject
{
    Q_OBJECT
private slots:
    void fixedWindowFrameIsTheOuterSize();
    void resizableWindowKeepsTheUsersSize();
    void clientAreaWindowHasTheFrameOnTop();
};

void TestWindowFrame::fixedWindowFrameIsTheOuterSize()
{
    Window window(true, true);
    showFramed(window);
    const QMargins frame = window.frame();
    const QSize client(300 - frame.left() - frame.right(), 200 - frame.top() - frame.bottom());
    QTRY_COMPARE(window.size(), client);
    QCOMPARE(window.frameGeometry().size(), laidOut);
    QCOMPARE(window.minimumSize(), client);
    QCOMPARE(window.maximumSize(), client);
    QCOMPARE(window.behaviour->outerSize(), laidOut);

    // Shown again, the window keeps its outer size: the client area is not taken for it.
    window.hide();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, 30000));
    QCOMPARE(window.behaviour->outerSize(), laidOut);
    QTRY_COMPARE(window.frameGeometry().size(), laidOut);
    QCOMPARE(window.size(), client);
}

void TestWindowFrame::resizableWindowKeepsTheUsersSize()
{
    Window window(false, true);
    showFramed(window);
    QTRY_COMPARE(window.frameGeometry().size(), laidOut);
    QVERIFY(window.minimumSize() != window.maximumSize());

    const QSize dragged(420, 260);
    window.resize(dragged);
    QTRY_COMPARE(window.size(), dragged);
    window.hide();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, 30000));
    QCOMPARE(window.size(), dragged);
}

void TestWindowFrame::clientAreaWindowHasTheFrameOnTop()
{
    Window window(true, false);
    showFramed(window);
    const QMargins frame = window.frame();
    QCOMPARE(window.size(), laidOut);
    QCOMPARE(window.frameGeometry().size(),
             laidOut + QSize(frame.left() + frame.right(), frame.top() + frame.bottom()));
    QVERIFY(!window.behaviour->outerSize());
}

namespace
{

pid_t spawn(const char* program, const std::vector<const char*>& arguments)
{
    std::vector<char*> argv{const_cast<char*>(program)};
    for (const char* argument : arguments)
        argv.push_back(const_cast<char*>(argument));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv.data(), environ) != 0)
        return 0;
    return pid;
}

void stop(pid_t pid)
{
    if (pid <= 0)
        return; // never a group or every process
    ::kill(pid, SIGTERM);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

int main(int argc, char** argv)
{
    // An X server on a free display, which it names on the pipe once it takes connections.
    int ready[2];
    if (::pipe(ready) != 0)
        return 1;
    const std::string fd = std::to_string(ready[1]);
    const pid_t server = spawn(
        "Xvfb", {"-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "1024x768x24"});
    ::close(ready[1]);
    if (server <= 0) {
        std::fprintf(stderr, "Xvfb cannot be started (package xvfb)\n");
        return 1;
    }
    std::string display;
    char c = 0;
    while (::read(ready[0], &c, 1) == 1 && c != '\n')
        display += c;
    ::close(ready[0]);
    if (display.empty()) {
        std::fprintf(stderr, "Xvfb named no display\n");
        stop(server);
        return 1;
    }
    ::setenv("DISPLAY", (":" + display).c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    // The window manager says when it manages the screen (its start-up command makes a file),
    // so that no test window is shown while it is still coming up, however loaded the machine.
    char folder[] = "/tmp/kartoteka-wm.XXXXXX";
    if (!::mkdtemp(folder)) {
        stop(server);
        return 1;
    }
    const std::string readyFile = std::string(folder) + "/ready";
    const std::string startup = "touch " + readyFile;
    const pid_t manager = spawn("openbox", {"--sm-disable", "--startup", startup.c_str()});
    if (manager <= 0) {
        std::fprintf(stderr, "openbox cannot be started (package openbox)\n");
        stop(server);
        return 1;
    }
    for (int waited = 0; ::access(readyFile.c_str(), F_OK) != 0; ++waited) {
        int status = 0;
        const bool ended = ::waitpid(manager, &status, WNOHANG) == manager;
        if (ended || waited == 1200) {
            std::fprintf(stderr, "openbox did not start\n");
            if (!ended)
                stop(manager); // still our live child; an ended one is reaped already
            stop(server);
            return 1;
        }
        ::usleep(50000);
    }
    ::unlink(readyFile.c_str());
    ::rmdir(folder);
    int result = 1;
    {
        QApplication application(argc, argv);
        TestWindowFrame test;
        result = QTest::qExec(&test, argc, argv);
    }
    stop(manager);
    stop(server);
    return result;
}

#include "test_window_frame.moc"
