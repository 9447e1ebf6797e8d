#include "Pictures.h"

#include <QCoreApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QtGlobal>
#include <array>
#include <iterator>

// The pictures are in a resource file of this static library, which the linker keeps only
// when something names it.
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

const PictureSource& sourceOf(Picture which)
{
    static_assert(std::size(sources) == std::size_t(Picture::LastRecord) + 1);
    const PictureSource& source = sources[std::size_t(which)];
    Q_ASSERT(source.picture == which);
    return source;
}

// A picture that finds out what it is when it is first drawn or measured: the theme's icon
// when the theme has it, otherwise the program's drawing. Creating a window with many buttons
// reads no picture and asks no theme; a window never shown never does. It asks again when
// the theme changes.
class LazyPicture : public QIconEngine
{
public:
    LazyPicture(QString themeName, QString file)
        : themeName_(std::move(themeName)), file_(std::move(file))
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, 1.0, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override
    {
        // `size` is in device pixels already.
        return icon().pixmap(size / scale, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    QString iconName() override { return icon().name(); }
    // The program's own drawing is always there.
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("kartoteka-picture"); }
    QIconEngine* clone() const override { return new LazyPicture(themeName_, file_); }

private:
    const QIcon& icon()
    {
        const QString theme = QIcon::themeName();
        const QStringList paths = QIcon::themeSearchPaths();
        if (!resolved_ || theme != theme_ || paths != paths_) {
            loadPictureResources();
            QIcon own(file_);
            icon_ = themeName_.isEmpty() ? own : QIcon::fromTheme(themeName_, own);
            resolved_ = true;
            theme_ = theme;
            paths_ = paths;
        }
        return icon_;
    }

    QString themeName_;
    QString file_;
    QIcon icon_;
    bool resolved_ = false;
    QString theme_;
    QStringList paths_;
};

QIcon themed(const QString& themeName, const QString& file)
{
    return QIcon(new LazyPicture(themeName, file));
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
    return QStringLiteral(":/pictures/") + QString::fromLatin1(sourceOf(which).file);
}

QIcon picture(Picture which)
{
    QIcon& icon = made().pictures[std::size_t(which)];
    if (icon.isNull())
        icon = themed(pictureThemeName(which), pictureFile(which));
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
        icon = themed(programIconName(), QStringLiteral(":/pictures/kartoteka.svg"));
    return icon;
}

} // namespace controls
