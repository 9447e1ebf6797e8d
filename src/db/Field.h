#pragma once

#include "Schema.h"

#include <QString>
#include <QVariant>

namespace db
{

class Dataset;

// A field object of an open cursor: reads the cursor's current row and carries the display
// settings of grid columns. It lives until its cursor is closed.
class Field
{
public:
    Field(Dataset& dataset, int index, const FieldDef& def);

    int Index() const { return index_; }
    QString FieldName() const { return QString::fromUtf8(def_.name); }
    FieldKind Kind() const { return def_.kind; }
    int Size() const { return def_.size; }
    const FieldDef& Def() const { return def_; }

    // Blank reads as empty text and 0; on a cursor without rows too.
    QVariant Value() const;
    bool IsNull() const;
    QString AsString() const;
    QString Text() const { return AsString(); }
    qint32 AsInteger() const;
    // The same readings of a value of this field read without a cursor (RowsAt).
    static QString textOf(const QVariant& value);
    static qint32 integerOf(const FieldDef& def, const QVariant& value);

    // Changes the current row in place; stored by Post or when the cursor leaves the row.
    void SetAsString(const QString& text);
    void SetAsInteger(qint64 value);

    QString DisplayLabel() const { return label_.isEmpty() ? FieldName() : label_; }
    void SetDisplayLabel(const QString& label);
    // Width in characters; by default the text size, or the width of the number kind.
    int DisplayWidth() const;
    void SetDisplayWidth(int characters);
    bool Visible() const { return visible_; }
    // The settings as made, -1 and empty where the default holds.
    int ExplicitWidth() const { return width_; }
    const QString& ExplicitLabel() const { return label_; }
    void SetVisible(bool visible);

private:
    Dataset& dataset_;
    int index_;
    const FieldDef& def_;
    QString label_;
    int width_ = -1;
    bool visible_ = true;
};

// The first `characters` characters of the text, a character outside the Basic Multilingual
// Plane counting as one.
QString cutToCharacters(const QString& text, int characters);

// The value holds a number of any width, not text.
bool isNumberVariant(const QVariant& value);

// Converts a value given to a field (text or number; null or empty text for blank) to what
// the field stores, or throws the engine's message.
QVariant convertForField(const FieldDef& def, const QVariant& value);

} // namespace db
