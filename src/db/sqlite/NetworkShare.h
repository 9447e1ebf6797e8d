#pragma once

#include <QString>
#include <QtGlobal>

namespace db::sqlite
{

// Whether a file system of this kind (statfs's f_type) lies on another machine: NFS, SMB and
// CIFS, and the other network and cluster file systems, whose locks SQLite cannot rely on, so
// that two workstations writing one file there can damage it.
bool isNetworkFileSystem(quint32 magic);

// Whether the folder (or file) is on such a file system; false when statfs cannot tell.
bool onNetworkShare(const QString& path);

// The start-up warning for a database file on a network share.
QString networkShareWarning(const QString& file);

} // namespace db::sqlite
