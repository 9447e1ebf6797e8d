/*
 * Creates a temporary login role on the test server, grants it a program role and drops it in the
 * destructor. The settings keep the alias's connection details with only the user replaced.
 */
#include "ServerLogin.h"

#include "db/Database.h"
#include "db/postgres/Connection.h"

#include <unistd.h>

namespace
{

// With the process id it keeps names distinct: stem "reader" in process 4242 gives reader_4242_1,
// then reader_4242_2.
int loginCounter = 0;

} // namespace

ServerLogin::ServerLogin(db::postgres::Role role, const QString& stem)
    : name_(QStringLiteral("%1_%2_%3").arg(stem).arg(::getpid()).arg(++loginCounter))
{
    const std::optional<db::AliasSettings> alias = db::Database::aliasSettings(QStringLiteral("s"));
    if (!alias || alias->driver.isEmpty())
        qFatal("ServerLogin: the alias \"s\" names no server database");
    settings_ = *alias;
    // The test's own user is the cluster's superuser.
    db::postgres::Connection owner(QStringLiteral("s"), settings_);
    db::postgres::setUpRoles(owner);
    owner.run(QStringLiteral("CREATE ROLE %1 LOGIN").arg(db::postgres::roleIdentifier(name_)));
    db::postgres::grantRole(owner, name_, role);
    // Changed last, because the owner connection above is made with the alias's own user.
    settings_.user = name_;
}

ServerLogin::~ServerLogin()
{
    db::AliasSettings cluster = settings_;
    cluster.user.clear();
    // An exception leaving a destructor would end the program, so a failed drop is only a warning.
    try {
        db::postgres::Connection owner(QStringLiteral("s"), cluster, QStringLiteral("postgres"));
        owner.run(
            QStringLiteral("DROP ROLE IF EXISTS %1").arg(db::postgres::roleIdentifier(name_)));
    } catch (const db::Error& error) {
        qWarning("ServerLogin: %s was not dropped: %s", qPrintable(name_),
                 qPrintable(error.text()));
    }
}

db::AliasSettings ServerLogin::settings() const
{
    return settings_;
}

void ServerLogin::writeAlias(const QString& file, const QString& alias) const
{
    const QString failure = db::writeAliasServer(file, alias, settings_);
    if (!failure.isEmpty())
        qFatal("%s", qPrintable(failure));
}
