// grant and revoke: which logins of the server are the program's officers and viewers.
#include "Tool.h"
#include "db/Error.h"
#include "db/postgres/Connection.h"
#include "db/postgres/Layout.h"
#include "db/postgres/Roles.h"

namespace tool
{

// The role word is settled before the connection is made, so a misspelt one costs no connection
// and returns Usage. Both require checks come before grantRole, so nothing is granted if one of
// them throws.
int serverGrant(const QString& login, const QString& role, const QString& alias,
                const db::AliasSettings& settings)
{
    // Officer stands unless the word is exactly "viewer"; the last branch refuses other words, and
    // "Viewer" with a capital is one of them.
    db::postgres::Role which = db::postgres::Role::Officer;
    if (role == QLatin1String("viewer"))
        which = db::postgres::Role::Viewer;
    else if (role != QLatin1String("officer")) {
        say(QStringLiteral("kartoteka-db: роль «%1» не officer и не viewer").arg(role));
        return Usage;
    }
    db::postgres::Connection connection(alias, settings);
    db::postgres::requireRoleManager(connection);
    db::postgres::requireUsable(connection);
    db::postgres::grantRole(connection, login, which);
    print(QStringLiteral("%1: пользователь %2 — %3 (%4)")
              .arg(db::postgres::serverAddress(settings), login, db::postgres::roleName(which),
                   which == db::postgres::Role::Officer ? QStringLiteral("чтение и запись")
                                                        : QStringLiteral("только чтение")));
    return Done;
}

int serverRevoke(const QString& login, const QString& alias, const db::AliasSettings& settings)
{
    db::postgres::Connection connection(alias, settings);
    // revokeRoles reports which roles were taken away, and that list alone decides the message and
    // the exit code.
    const QStringList revoked = db::postgres::revokeRoles(connection, login);
    // A login that held neither role gives Refused (1), so a script can tell this from a real
    // change.
    if (revoked.isEmpty()) {
        say(QStringLiteral("kartoteka-db: пользователь %1 сервера %2 не входит ни в %3, ни в %4; "
                           "ничего не изменено")
                .arg(login, db::postgres::serverAddress(settings), db::postgres::officerRole(),
                     db::postgres::viewerRole()));
        return Refused;
    }
    // With two roles in the list the join repeats the negation, so the sentence denies both.
    print(QStringLiteral("%1: пользователь %2 больше не %3")
              .arg(db::postgres::serverAddress(settings), login,
                   revoked.join(QStringLiteral(" и не "))));
    return Done;
}

} // namespace tool
