#pragma once

#include "db/Database.h"
#include "db/sqlite/Journal.h"
#include "support/TempAlias.h"

#include <QString>

// Who the journal names for the program's own writes on the test's alias "s": the login name
// on the file, the session's user on the server.
inline QString journalWriter()
{
    if (!TempAlias::onServer())
        return db::sqlite::loginName();
    auto rows = db::Database::forAlias(QStringLiteral("s"))
                    ->engine()
                    .select(QStringLiteral("SELECT session_user::text"), {});
    return rows->next() ? rows->value(0).toString() : QString();
}
