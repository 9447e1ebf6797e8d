#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <string>

namespace paradox
{

// The single-byte code pages a legacy table's text may be in: 437, 850, 852 and 866 (DOS),
// 1250, 1251 and 1252 (Windows).
bool isSupportedCodePage(int codePage);
QList<int> supportedCodePages();

// Text in `codePage`; a byte the code page does not define (or any byte above 0x7F for a code
// page not supported) becomes U+FFFD.
QString decode(QByteArrayView bytes, int codePage);

// The same text appended to `out` as UTF-8, up to the first NUL byte.
void appendUtf8(QByteArrayView bytes, int codePage, std::string& out);

} // namespace paradox
