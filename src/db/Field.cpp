/*
 * Converts given values to the form a field stores, and gives callers typed access to one column
 * of a cursor. A Field keeps no value of its own: reads and writes go by its index to the
 * dataset's current row, while label, width and visibility stay in the object and each change of
 * them emits the dataset's displayChanged. Reading a text field as an integer runs through the
 * same conversion as storing one, and so can throw.
 */
#include "Field.h"

#include "Dataset.h"
#include "Error.h"

#include <limits>

namespace db
{

namespace
{

struct Range {
    qint64 min;
    qint64 max;
};

// Any kind but Int16 gets the 32-bit range.
Range rangeOf(FieldKind kind)
{
    if (kind == FieldKind::Int16)
        return {std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max()};
    return {std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()};
}

} // namespace

bool isNumberVariant(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

QString cutToCharacters(const QString& text, int characters)
{
    // Counted in whole characters: a pair of surrogates is one character and is never split.
    qsizetype end = 0;
    // `end` counts UTF-16 units, `n` characters: for a letter, a surrogate pair and a letter, cut
    // to 2, `end` stops at 3. An unpaired surrogate counts as one.
    for (int n = 0; n < characters && end < text.size(); ++n)
        end += (text.at(end).isHighSurrogate() && end + 1 < text.size() &&
                text.at(end + 1).isLowSurrogate())
                   ? 2
                   : 1;
    return end == text.size() ? text : text.left(end);
}

QVariant convertForField(const FieldDef& def, const QVariant& value)
{
    const QString name = QString::fromUtf8(def.name);
    if (!value.isValid() || value.isNull())
        return {};
    if (!def.isNumber()) {
        const QString text = cutToCharacters(value.toString(), def.size);
        // Empty text becomes null, so a blank has one stored form; spaces alone are kept here,
        // unlike in a number field.
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    const Range range = rangeOf(def.kind);
    qint64 number = 0;
    if (isNumberVariant(value)) {
        const double asDouble = value.toDouble();
        if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
            // The round trip through qint64 drops any fraction: 2.5 comes back as 2 and is
            // refused, 3.0 passes.
            if (asDouble != static_cast<double>(static_cast<qint64>(asDouble)))
                throw Error::notInteger(value.toString(), name);
        }
        number = value.toLongLong();
    } else {
        const QString text = value.toString();
        const QString trimmed = text.trimmed();
        if (trimmed.isEmpty())
            return {};
        bool ok = false;
        number = trimmed.toLongLong(&ok, 10);
        // Text outside the 32-bit range is no whole number for the field at all.
        const Range textRange = rangeOf(FieldKind::Int32);
        if (!ok || number < textRange.min || number > textRange.max)
            throw Error::notInteger(text, name);
    }
    // For an Int16 field the text "40000" passes the 32-bit check above and fails here as out of
    // range, while the text "3000000000" has already failed as not an integer.
    if (number < range.min || number > range.max)
        throw Error::outOfRange(number, name, range.min, range.max);
    // Both number kinds are stored as a 32-bit int, so Int16 values have the same variant type as
    // Int32 ones.
    return QVariant(static_cast<qint32>(number));
}

Field::Field(Dataset& dataset, int index, const FieldDef& def)
    : dataset_(dataset), index_(index), def_(def)
{
}

QVariant Field::Value() const
{
    return dataset_.CurrentValue(index_);
}

bool Field::IsNull() const
{
    const QVariant v = Value();
    return !v.isValid() || v.isNull();
}

QString Field::AsString() const
{
    return textOf(Value());
}

qint32 Field::AsInteger() const
{
    return integerOf(def_, Value());
}

QString Field::textOf(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return {};
    return v.toString();
}

qint32 Field::integerOf(const FieldDef& def, const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return 0;
    if (def.isNumber())
        return static_cast<qint32>(v.toLongLong());
    // Text is read as if given to an Int32 field: "12" gives 12, spaces alone give 0, and "abc"
    // throws notInteger under this field's name.
    const QVariant converted = convertForField(FieldDef{def.name, FieldKind::Int32, 0}, v);
    return converted.isNull() ? 0 : converted.toInt();
}

void Field::SetAsString(const QString& text)
{
    dataset_.SetCurrentValue(index_, text);
}

void Field::SetAsInteger(qint64 value)
{
    dataset_.SetCurrentValue(index_, value);
}

void Field::SetDisplayLabel(const QString& label)
{
    label_ = label;
    emit dataset_.displayChanged();
}

int Field::DisplayWidth() const
{
    // A negative width means none is set, so SetDisplayWidth(-1) brings the default back. The
    // number defaults just fit the longest values, -32768 and -2147483648.
    if (width_ >= 0)
        return width_;
    switch (def_.kind) {
    case FieldKind::Int16:
        return 6;
    case FieldKind::Int32:
        return 11;
    case FieldKind::Text:
        break;
    }
    return def_.size;
}

void Field::SetDisplayWidth(int characters)
{
    width_ = characters;
    emit dataset_.displayChanged();
}

void Field::SetVisible(bool visible)
{
    visible_ = visible;
    emit dataset_.displayChanged();
}

} // namespace db
