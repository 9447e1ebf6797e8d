#pragma once

#include "Connection.h"

#include <QString>
#include <QStringList>

namespace db::postgres
{

// The server's roles of the program. Their names are fixed, so that every database of the
// program on one server is reached the same way:
//  - kartoteka_owner: cannot log in; owns every table, identity sequence and function of the
//    layout, so that only its members (the administrator who runs init) may change or drop
//    them;
//  - kartoteka_officer: reads and writes the cards, their history and the reference tables,
//    reads the fixed tables (KIND.DB, POL.DB, TUNION.DB) and the layout's step;
//  - kartoteka_viewer: reads everything, writes nothing.
// An officer's or viewer's login is a member of one of the two roles (grant, revoke).
QString ownerRole();
QString officerRole();
QString viewerRole();

enum class Role { Officer, Viewer };
// The role's name, and the word the tool's command line uses for it (officer, viewer).
QString roleName(Role role);

// Creates the three roles where the server has none of them and gives them their rights on
// the database's tables, all in one transaction. The user must be able to create roles (a
// superuser or one with CREATEROLE); anyone else is refused before anything changes.
void setUpRoles(Connection& connection);
// Refuses, before anything changes, a user who cannot create roles nor change their members.
void requireRoleManager(Connection& connection);

// Makes the login a member of the role, and of the other one no longer. The login must exist
// and the roles must have been created by init.
void grantRole(Connection& connection, const QString& login, Role role);
// Takes the login out of both roles; the roles it was a member of, none when it was not.
QStringList revokeRoles(Connection& connection, const QString& login);

// The program's login roles, where init made them, that lack a right on the database itself
// which init gives them (CONNECT; TEMPORARY, for a search's result): one line each, with the
// command that mends it (`init`).
QStringList roleRightFaults(Connection& connection, const QString& init);

// The SQL identifier for a role's name: in double quotes, its quotes doubled.
QString roleIdentifier(const QString& name);

} // namespace db::postgres
