#pragma once

// One fuzz input for the legacy table reader: a table file, optionally followed by the marker
// and the content of its memo file. The ordinary tests replay saved inputs the same way.
#include <QByteArray>
#include <QByteArrayView>
#include <utility>

namespace fuzzinput
{

inline constexpr QByteArrayView memoMarker = "\n--MB--\n";

// The table's and the memo file's bytes.
inline std::pair<QByteArrayView, QByteArrayView> splitParadoxInput(QByteArrayView input)
{
    const qsizetype at = input.indexOf(memoMarker);
    if (at < 0)
        return {input, {}};
    return {input.first(at), input.sliced(at + memoMarker.size())};
}

} // namespace fuzzinput
