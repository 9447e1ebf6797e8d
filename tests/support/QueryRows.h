#pragma once

#include <QList>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

// Every row left in an executed query, its values in column order.
inline QList<QVariantList> remainingRows(QSqlQuery& query)
{
    QList<QVariantList> rows;
    const int columns = query.record().count(); // asked once: a server's driver asks the server
    while (query.next()) {
        QVariantList row;
        row.reserve(columns);
        for (int column = 0; column < columns; ++column)
            row << query.value(column);
        rows << row;
    }
    return rows;
}
