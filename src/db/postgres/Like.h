#pragma once

#include <QString>

namespace db::postgres
{

// The condition that a text field matches a search pattern, with one value bound: the
// pattern. '%' stands for any run of characters and '_' for any one, every other character
// (the backslash included) for itself; letter case is ignored as the database's case rules
// fold it (Ё and ё one letter, е another, in a database that init made); a blank field or
// pattern matches nothing. ILIKE is what the trigram index of the field serves.
QString likeCondition(const QString& quotedField);

} // namespace db::postgres
