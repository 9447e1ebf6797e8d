#include "Pictures.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QIconEngine>
#include <QPaintDevice>
#include <QPainter>
#include <QPointer>
#include <QtGlobal>
#include <algorithm>
#include <array>
#include <iterator>
#include <span>

// The vector drawings are in a resource file of this static library, which the linker keeps
// only when something names it. (The images drawn from them at build time are linked in
// whole and need no call.)
static void loadPictureResources()
{
    static const bool loaded = [] {
        Q_INIT_RESOURCE(pictures);
        return true;
    }();
    Q_UNUSED(loaded);
}

namespace controls
{

namespace
{

struct PictureSource {
    Picture picture;
    const char* themeName; // a freedesktop icon name, or nullptr
    const char* file;      // under :/pictures/
};

// The standard names that say what the button does; the reference tables have none.
constexpr PictureSource sources[] = {
    {Picture::AddCard, "document-new", "add-card.svg"},
    {Picture::EditCard, "document-edit", "edit-card.svg"},
    {Picture::DeleteCard, "edit-delete", "delete-card.svg"},
    {Picture::Exit, "application-exit", "exit.svg"},
    {Picture::Education, nullptr, "education.svg"},
    {Picture::Institution, nullptr, "institution.svg"},
    {Picture::Nationality, nullptr, "nationality.svg"},
    {Picture::Post, nullptr, "post.svg"},
    {Picture::Qualification, nullptr, "qualification.svg"},
    {Picture::Speciality, nullptr, "speciality.svg"},
    {Picture::Enterprise, nullptr, "enterprise.svg"},
    {Picture::Search, "edit-find", "search.svg"},
    {Picture::PrintSetup, "document-page-setup", "print-setup.svg"},
    {Picture::Print, "document-print", "print.svg"},
    {Picture::Edit, "document-edit", "edit.svg"},
    {Picture::Cancel, "edit-clear", "cancel.svg"},
    {Picture::Add, "list-add", "add.svg"},
    {Picture::Close, "window-close", "close.svg"},
    {Picture::OpenFile, "document-open", "open-file.svg"},
    {Picture::Undo, "edit-undo", "undo.svg"},
    {Picture::Ok, "dialog-ok", "ok.svg"},
    {Picture::CheckMarks, nullptr, "check-marks.svg"},
    {Picture::FirstRecord, "go-first", "first-record.svg"},
    {Picture::PriorRecord, "go-previous", "prior-record.svg"},
    {Picture::NextRecord, "go-next", "next-record.svg"},
    {Picture::LastRecord, "go-last", "last-record.svg"},
};

// The sides each drawing was drawn at when the program was built (src/controls/CMakeLists.txt).
constexpr int buttonSides[] = {KARTOTEKA_BUTTON_SIDES};
constexpr int programSides[] = {KARTOTEKA_PROGRAM_SIDES};

// The program's own drawing as drawn at `side` when the program was built.
QString drawnFile(const QString& drawing, int side)
{
    return QStringLiteral(":/pictures/%1/%2.png")
        .arg(side)
        .arg(QFileInfo(drawing).completeBaseName());
}

const PictureSource& sourceOf(Picture which)
{
    static_assert(std::size(sources) == std::size_t(Picture::LastRecord) + 1);
    const PictureSource& source = sources[std::size_t(which)];
    Q_ASSERT(source.picture == which);
    return source;
}

// A picture that finds out what it is when it is first drawn or measured: the theme's icon
// when the theme has it, otherwise the program's drawing, read at the side drawn for the
// size asked for (the nearest larger, or the largest) when that size is first asked for.
// Creating a window with many buttons reads no picture and asks no theme; a window never
// shown never does. It asks again when the theme changes.
class LazyPicture : public QIconEngine
{
public:
    LazyPicture(QString themeName, QString file, std::span<const int> sides)
        : themeName_(std::move(themeName)), file_(std::move(file)), sides_(sides)
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        icon(rect.size() * ratio).paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon(size).pixmap(size, 1.0, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override
    {
        // `size` is in device pixels already.
        return icon(size).pixmap(size / scale, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon(size).actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        if (const QIcon& themed = theme(); !themed.isNull())
            return themed.availableSizes(mode, state);
        QList<QSize> sizes;
        for (int side : sides_)
            sizes << QSize(side, side);
        return sizes;
    }
    QString iconName() override { return theme().name(); }
    // The program's own drawing is always there.
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("kartoteka-picture"); }
    QIconEngine* clone() const override { return new LazyPicture(themeName_, file_, sides_); }

private:
    // The theme's icon; null where the theme has none for the name.
    const QIcon& theme()
    {
        const QString theme = QIcon::themeName();
        const QStringList paths = QIcon::themeSearchPaths();
        if (!resolved_ || theme != theme_ || paths != paths_) {
            themed_ = themeName_.isEmpty() ? QIcon() : QIcon::fromTheme(themeName_);
            if (!themed_.isNull() && themed_.availableSizes().isEmpty())
                themed_ = QIcon();
            resolved_ = true;
            theme_ = theme;
            paths_ = paths;
        }
        return themed_;
    }

    // What draws `deviceSize`: the theme's icon, or the program's own holding the side for it.
    const QIcon& icon(const QSize& deviceSize)
    {
        if (const QIcon& themed = theme(); !themed.isNull())
            return themed;
        const int wanted = std::max(deviceSize.width(), deviceSize.height());
        const auto fits = std::find_if(sides_.begin(), sides_.end(),
                                       [wanted](int side) { return side >= wanted; });
        const int side = fits != sides_.end() ? *fits : sides_.back();
        if (!read_.contains(side)) {
            own_.addFile(drawnFile(file_, side), QSize(side, side));
            read_ << side;
        }
        return own_;
    }

    QString themeName_;
    QString file_;
    std::span<const int> sides_; // ascending
    QIcon themed_;
    QIcon own_;
    QList<int> read_;
    bool resolved_ = false;
    QString theme_;
    QStringList paths_;
};

QIcon themed(const QString& themeName, const QString& file, std::span<const int> sides)
{
    return QIcon(new LazyPicture(themeName, file, sides));
}

// One icon for each picture, shared by every button that shows it; they go with the
// application, before the icon engines' own globals do.
struct MadePictures : QObject {
    using QObject::QObject;
    std::array<QIcon, std::size(sources)> pictures;
    QIcon program;
};

MadePictures& made()
{
    static QPointer<MadePictures> made;
    if (!made)
        made = new MadePictures(QCoreApplication::instance());
    return *made;
}

} // namespace

QString pictureThemeName(Picture which)
{
    return QString::fromLatin1(sourceOf(which).themeName);
}

QString pictureFile(Picture which)
{
    loadPictureResources();
    return QStringLiteral(":/pictures/") + QString::fromLatin1(sourceOf(which).file);
}

QIcon picture(Picture which)
{
    QIcon& icon = made().pictures[std::size_t(which)];
    if (icon.isNull())
        icon = themed(pictureThemeName(which), pictureFile(which), buttonSides);
    return icon;
}

QString programIconName()
{
    return QStringLiteral("org.kartoteka.Kartoteka");
}

QIcon programIcon()
{
    QIcon& icon = made().program;
    if (icon.isNull())
        icon = themed(programIconName(), QStringLiteral(":/pictures/kartoteka.svg"), programSides);
    return icon;
}

} // namespace controls
