#pragma once

#include <QString>
#include <QVariantList>

// The card a race worker writes for a number and tag: every field filled, so that writes touch
// several pages, and each field telling the tag, so that a card half of one write and half of
// another shows.
inline QVariantList raceCard(int number, const QString& tag)
{
    QVariantList values{number, 1, 2, 3, 4, 5, 6, 7, 8, 1, 1, 2, 3, tag};
    while (values.size() < 51) {
        const int field = int(values.size());
        const bool service = field >= 21 && field <= 23; // the three whole-number fields
        values << (service ? QVariant(field)
                           : QVariant(QStringLiteral("%1 поле %2").arg(tag).arg(field)));
    }
    values << QStringLiteral("/home/ok/фото/%1.bmp").arg(number);
    return values;
}
