#pragma once

class QSqlDatabase;

namespace db
{

// Registers the SQL function folded_like(pattern, text) on an open connection: true when the
// text matches the LIKE pattern, in which '%' stands for any run of characters and '_' for
// any one character, and every other character, blanks included, for itself, with letter case
// ignored (Latin, Cyrillic and every other cased script; Ё and ё are one letter, е another).
// A blank pattern or text matches nothing. Throws db::Error when the connection is not one of
// SQLite's.
void registerFoldedLike(const QSqlDatabase& connection);

} // namespace db
