#include "NetworkShare.h"

#include <QDir>
#include <QFile>
#include <sys/vfs.h>

namespace db::sqlite
{

namespace
{

// The file system magic numbers of <linux/magic.h> and the file systems' own sources.
constexpr quint32 networkFileSystems[] = {
    0x6969,     // NFS
    0x517B,     // SMB (smbfs)
    0xFF534D42, // CIFS
    0xFE534D42, // SMB2 (cifs speaking SMB 2 and 3)
    0x564C,     // NCP (NetWare)
    0x73757245, // Coda
    0x5346414F, // AFS (kAFS)
    0x6B414653, // AFS (OpenAFS)
    0x01021997, // 9P (v9fs)
    0x00C36400, // Ceph
    0x01161970, // GFS2
    0x7461636F, // OCFS2
    0x0BD00BD0, // Lustre
};

} // namespace

bool isNetworkFileSystem(quint32 magic)
{
    for (const quint32 network : networkFileSystems) {
        if (magic == network)
            return true;
    }
    return false;
}

bool onNetworkShare(const QString& path)
{
    struct statfs info {
    };
    if (::statfs(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return isNetworkFileSystem(static_cast<quint32>(info.f_type));
}

QString networkShareWarning(const QString& file)
{
    return QStringLiteral("Файл базы данных %1 лежит на сетевом диске: две рабочие станции могут "
                          "его повредить. Для нескольких рабочих мест нужен сервер PostgreSQL.")
        .arg(QDir::toNativeSeparators(file));
}

} // namespace db::sqlite
