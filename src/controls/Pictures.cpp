#include "Pictures.h"

#include <QtGlobal>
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

QIcon themed(const QString& themeName, const QString& file)
{
    loadPictureResources();
    QIcon own(file);
    if (themeName.isEmpty())
        return own;
    return QIcon::fromTheme(themeName, own);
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
    return themed(pictureThemeName(which), pictureFile(which));
}

QString programIconName()
{
    return QStringLiteral("org.kartoteka.Kartoteka");
}

QIcon programIcon()
{
    return themed(programIconName(), QStringLiteral(":/pictures/kartoteka.svg"));
}

} // namespace controls
