#include "Roles.h"

#include "Journal.h"
#include "Layout.h"
#include "db/Database.h"
#include "db/Error.h"
#include "db/Schema.h"

#include <QSqlQuery>

namespace db::postgres
{

namespace
{

// The advisory lock that keeps two runs of init on one database from changing the same
// rights at once (the server refuses the second with "tuple concurrently updated").
constexpr qint64 rolesLock = 0x6b617274'726f6c65; // "kartrole"

// The table of the layout's step, made by migrate().
const QString layoutTable = QStringLiteral("kartoteka_layout");

bool roleExists(Connection& connection, const QString& name)
{
    return !connection.value(QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname = ?"), {name})
                .isNull();
}

// Whether the connection's user may create roles and change their members.
bool managesRoles(Connection& connection)
{
    return connection
        .value(QStringLiteral("SELECT rolsuper OR rolcreaterole FROM pg_roles WHERE rolname = "
                              "current_user"))
        .toBool();
}

QString currentUser(Connection& connection)
{
    return connection.value(QStringLiteral("SELECT current_user::text")).toString();
}

[[noreturn]] void refuseManaging(Connection& connection, const QString& what)
{
    throw Error(QStringLiteral("Пользователь %1 сервера %2 не может создавать роли и менять их "
                               "состав: %3 выполняет суперпользователь сервера или пользователь с "
                               "правом CREATEROLE")
                    .arg(currentUser(connection), serverAddress(connection.settings()), what));
}

// Creates the role unless it exists; another administrator's init creating it at the same
// moment is no fault.
void createRole(Connection& connection, const QString& name)
{
    connection.run(QStringLiteral("DO $$ BEGIN CREATE ROLE %1 NOLOGIN; EXCEPTION WHEN "
                                  "duplicate_object OR unique_violation THEN NULL; END $$")
                       .arg(roleIdentifier(name)));
}

// The identity sequence of a table's rowid column.
QString identitySequence(Connection& connection, const TableDef& table)
{
    return connection
        .value(QStringLiteral("SELECT pg_get_serial_sequence(?, ?)"),
               {quoted(table.name), identityColumn()})
        .toString();
}

// A login named on the command line: it must exist and be none of the program's own roles.
void requireLogin(Connection& connection, const QString& login)
{
    if (login.isEmpty() || login.contains(QChar(0)))
        throw Error(QStringLiteral("Имя пользователя сервера пустое или содержит нулевой символ"));
    for (const QString& own : {ownerRole(), officerRole(), viewerRole()}) {
        if (login == own)
            throw Error(QStringLiteral("%1 — роль самой программы, а не пользователь").arg(login));
    }
    if (!roleExists(connection, login))
        throw Error(QStringLiteral("На сервере %1 нет пользователя «%2»: его создаёт "
                                   "администратор сервера (createuser)")
                        .arg(serverAddress(connection.settings()), login));
}

void requireRoles(Connection& connection)
{
    for (const QString& role : {officerRole(), viewerRole()}) {
        if (!roleExists(connection, role))
            throw Error(QStringLiteral("На сервере %1 нет роли %2: роли создаёт kartoteka-db init")
                            .arg(serverAddress(connection.settings()), role));
    }
}

bool isMember(Connection& connection, const QString& login, const QString& role)
{
    return !connection
                .value(QStringLiteral("SELECT 1 FROM pg_auth_members m JOIN pg_roles r ON r.oid "
                                      "= m.roleid JOIN pg_roles u ON u.oid = m.member WHERE "
                                      "r.rolname = ? AND u.rolname = ?"),
                       {role, login})
                .isNull();
}

template <typename Work> void inTransaction(Connection& connection, Work work)
{
    connection.begin();
    try {
        work();
        connection.commit();
    } catch (...) {
        connection.rollback();
        throw;
    }
}

} // namespace

QString ownerRole()
{
    return QStringLiteral("kartoteka_owner");
}

QString officerRole()
{
    return QStringLiteral("kartoteka_officer");
}

QString viewerRole()
{
    return QStringLiteral("kartoteka_viewer");
}

QString roleName(Role role)
{
    return role == Role::Officer ? officerRole() : viewerRole();
}

QStringList roleRightFaults(Connection& connection, const QString& init)
{
    QStringList faults;
    for (const QString& role : {officerRole(), viewerRole()}) {
        if (!roleExists(connection, role))
            continue;
        QStringList missing;
        for (const QString& right : {QStringLiteral("CONNECT"), QStringLiteral("TEMPORARY")}) {
            if (!connection
                     .value(QStringLiteral("SELECT has_database_privilege(?, current_database(), "
                                           "?)"),
                            {role, right})
                     .toBool())
                missing << right;
        }
        if (!missing.isEmpty())
            faults << QStringLiteral("роль %1: нет права %2 на базу данных (без TEMPORARY не "
                                     "работает поиск); права даёт %3")
                          .arg(role, missing.join(QStringLiteral(", ")), init);
    }
    return faults;
}

QString roleIdentifier(const QString& name)
{
    QString out = name;
    out.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

void requireRoleManager(Connection& connection)
{
    if (!managesRoles(connection))
        refuseManaging(connection, QStringLiteral("создание ролей программы"));
}

void setUpRoles(Connection& connection)
{
    requireRoleManager(connection);
    const QString owner = roleIdentifier(ownerRole());
    const QString officer = roleIdentifier(officerRole());
    const QString viewer = roleIdentifier(viewerRole());
    inTransaction(connection, [&] {
        connection.run(QStringLiteral("SELECT pg_advisory_xact_lock(?)"), {rolesLock});
        for (const QString& role : {ownerRole(), officerRole(), viewerRole()})
            createRole(connection, role);
        // The administrator running init may act as the owner (and so change the layout
        // later), and the owner may hold tables in the schema; a superuser may anyway.
        if (!connection
                 .value(QStringLiteral("SELECT rolsuper FROM pg_roles WHERE rolname = "
                                       "current_user"))
                 .toBool()) {
            if (!isMember(connection, currentUser(connection), ownerRole()))
                connection.run(QStringLiteral("GRANT %1 TO CURRENT_USER").arg(owner));
            const QString schema =
                connection.value(QStringLiteral("SELECT current_schema()::text")).toString();
            connection.run(QStringLiteral("GRANT USAGE, CREATE ON SCHEMA %1 TO %2")
                               .arg(roleIdentifier(schema), owner));
        }

        const QString database = roleIdentifier(
            connection.value(QStringLiteral("SELECT current_database()::text")).toString());
        // A search's result is a temporary table of the session, a viewer's as well: held by
        // the roles themselves, not only through PUBLIC, which an administrator may have
        // taken the database's rights from.
        connection.run(QStringLiteral("GRANT CONNECT, TEMPORARY ON DATABASE %1 TO %2, %3")
                           .arg(database, officer, viewer));

        connection.run(QStringLiteral("ALTER TABLE %1 OWNER TO %2").arg(layoutTable, owner));
        connection.run(QStringLiteral("REVOKE ALL ON %1 FROM PUBLIC").arg(layoutTable));
        connection.run(
            QStringLiteral("GRANT SELECT ON %1 TO %2, %3").arg(layoutTable, officer, viewer));
        connection.run(
            QStringLiteral("ALTER FUNCTION %1() OWNER TO %2").arg(writtenFunction(), owner));
        for (const TableDef& table : allTables()) {
            const QString name = quoted(table.name);
            // The table's identity sequence goes with it to the owner.
            connection.run(QStringLiteral("ALTER TABLE %1 OWNER TO %2").arg(name, owner));
            connection.run(
                QStringLiteral("REVOKE ALL ON %1 FROM PUBLIC, %2, %3").arg(name, officer, viewer));
            connection.run(
                QStringLiteral("GRANT SELECT ON %1 TO %2, %3").arg(name, officer, viewer));
            // The fixed tables' entries are the program's own: an officer only reads them.
            if (!Database::fixedContents(QString::fromUtf8(table.name)).isEmpty())
                continue;
            connection.run(
                QStringLiteral("GRANT INSERT, UPDATE, DELETE ON %1 TO %2").arg(name, officer));
            const QString sequence = identitySequence(connection, table);
            if (!sequence.isEmpty())
                connection.run(
                    QStringLiteral("GRANT USAGE ON SEQUENCE %1 TO %2").arg(sequence, officer));
        }
        // Read by both, written only through the tables' triggers.
        setJournalRights(connection);
    });
}

void grantRole(Connection& connection, const QString& login, Role role)
{
    if (!managesRoles(connection))
        refuseManaging(connection, QStringLiteral("grant"));
    requireLogin(connection, login);
    requireRoles(connection);
    const QString other = roleName(role == Role::Officer ? Role::Viewer : Role::Officer);
    inTransaction(connection, [&] {
        // One login, one role: a viewer made an officer no longer only reads, and an officer
        // made a viewer no longer writes.
        if (isMember(connection, login, other))
            connection.run(QStringLiteral("REVOKE %1 FROM %2")
                               .arg(roleIdentifier(other), roleIdentifier(login)));
        if (!isMember(connection, login, roleName(role)))
            connection.run(QStringLiteral("GRANT %1 TO %2")
                               .arg(roleIdentifier(roleName(role)), roleIdentifier(login)));
    });
}

QStringList revokeRoles(Connection& connection, const QString& login)
{
    if (!managesRoles(connection))
        refuseManaging(connection, QStringLiteral("revoke"));
    requireLogin(connection, login);
    QStringList revoked;
    inTransaction(connection, [&] {
        for (const QString& role : {officerRole(), viewerRole()}) {
            if (!roleExists(connection, role) || !isMember(connection, login, role))
                continue;
            connection.run(QStringLiteral("REVOKE %1 FROM %2")
                               .arg(roleIdentifier(role), roleIdentifier(login)));
            revoked << role;
        }
    });
    return revoked;
}

} // namespace db::postgres
