// The picture loader on one file of one kind (FUZZ_PICTURE_EXTENSION), as the card dialog and the
// print run call it.
#include "controls/MetafileHelper.h"
#include "controls/PictureLoader.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
QCoreApplication* application = nullptr;
QTemporaryDir* folder = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The metafile helper is found beside the program, so the application needs its path.
    application = new QCoreApplication(*argc, *argv);
    if (QByteArrayView(FUZZ_PICTURE_EXTENSION) == ".wmf") {
        bool helperFound = false;
        for (const QString& candidate : controls::metafileHelperCandidates())
            helperFound = helperFound || QFileInfo(candidate).isExecutable();
        if (!helperFound) {
            std::fputs("kartoteka-wmf is not beside the fuzz target nor in ../libexec/kartoteka\n",
                       stderr);
            std::abort();
        }
    }
    folder = new QTemporaryDir;
    if (!folder->isValid())
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString path = folder->filePath(QStringLiteral("input" FUZZ_PICTURE_EXTENSION));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    const controls::LoadedPicture picture = controls::loadPicture(path);
    // Either a picture or the reason there is none, never both or neither.
    if (picture.ok() == !picture.error.isEmpty())
        std::abort();
    return 0;
}
