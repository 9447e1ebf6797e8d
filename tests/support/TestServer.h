#pragma once

#include "db/AliasSettings.h"

#include <QString>
#include <QStringList>
#include <QVariant>

// A database of its own on the throwaway PostgreSQL cluster that the tests' fixture started
// (tests/support/pg-cluster; its socket folder in KARTOTEKA_TEST_PGHOST), dropped again when
// the object goes. The test's user is the cluster's superuser.
class TestServer
{
public:
    // The cluster's socket folder; empty when no cluster was started for the test.
    static QString socketFolder();

    // Makes a new, empty database (UTF-8, Cyrillic-folding ctype) unless `create` is false:
    // then only its name is chosen, for a test of making it.
    explicit TestServer(bool create = true);
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    const QString& database() const { return database_; }
    // The alias settings that name the database.
    db::AliasSettings settings() const;
    // Writes an aliases.ini group for `alias` in the alias file `file` naming the database.
    void writeAlias(const QString& file, const QString& alias) const;

    // Runs statements on the database (or on the cluster's maintenance database) as its
    // superuser, through a connection of its own; false (with a warning) when one fails.
    bool run(const QStringList& statements, bool maintenance = false) const;
    // The first value of a statement's first row; invalid when it failed or gave none.
    QVariant value(const QString& statement) const;
    // Every row of a statement's result, its values in column order; empty (with a warning)
    // when it failed.
    QList<QVariantList> rows(const QString& statement) const;

private:
    QString database_;
};
