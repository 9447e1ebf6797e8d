#pragma once

#include "db/AliasSettings.h"
#include "db/postgres/Roles.h"

#include <QString>

// A login role of the tests' cluster that is a member of one of the program's roles on the
// database the alias "s" names, made as kartoteka-db init and grant make them; dropped again
// when the object goes. For a test run on the server engine (TempAlias::onServer()).
class ServerLogin
{
public:
    ServerLogin(db::postgres::Role role, const QString& stem);
    ~ServerLogin();
    ServerLogin(const ServerLogin&) = delete;
    ServerLogin& operator=(const ServerLogin&) = delete;

    const QString& name() const { return name_; }
    // The settings of the alias "s" with this login as the user.
    db::AliasSettings settings() const;
    // Writes `alias` into the alias file `file`: the database of "s", reached as this login.
    void writeAlias(const QString& file, const QString& alias) const;

private:
    QString name_;
    db::AliasSettings settings_;
};
