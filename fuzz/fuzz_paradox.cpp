// The legacy table reader on one table file (and its memo file), as import-paradox reads it.
#include "ParadoxInput.h"
#include "paradox/Reader.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto [table, memo] = fuzzinput::splitParadoxInput(
        QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    try {
        const paradox::Header header = paradox::readHeader(table, QStringLiteral("FUZZ.DB"));
        QStringList warnings;
        paradox::readRows(
            table, memo, header, {},
            [&](const paradox::Row& row) {
                for (std::size_t i = 0; i < row.size(); ++i)
                    paradox::valueText(row[i], header.fields[i].type);
                return true;
            },
            &warnings);
    } catch (const paradox::Error&) {
        // a damaged table is refused with a message: what the reader must do
    }
    return 0;
}
