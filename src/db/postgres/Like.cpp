#include "Like.h"

namespace db::postgres
{

QString likeCondition(const QString& quotedField)
{
    // ESCAPE '' leaves the backslash an ordinary character; a blank pattern becomes NULL,
    // which matches nothing.
    return QStringLiteral("(%1 <> '' AND %1 ILIKE NULLIF(?, '') ESCAPE '')").arg(quotedField);
}

} // namespace db::postgres
