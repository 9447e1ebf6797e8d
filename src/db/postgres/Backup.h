#pragma once

#include "db/AliasSettings.h"

#include <functional>

namespace db::postgres
{

// Writes a copy of the alias's database, as pg_dump makes it in its custom format (restored
// with pg_restore), to the file open for writing at `fd`, from one consistent snapshot of the
// database. `stop` is asked now and then; when it answers true the copy ends at once. Throws
// db::Error when no whole copy was written (the server's or pg_dump's words in the message).
// A password the server wants is asked for by pg_dump itself, on the terminal.
void dumpDatabase(const AliasSettings& settings, int fd, const std::function<bool()>& stop);

} // namespace db::postgres
