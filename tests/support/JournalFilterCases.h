#pragma once

#include "support/ToolRun.h"

#include <QStringList>
#include <vector>

// The journal command's entries as "personnel number/table", in the order printed.
inline QStringList journalKeys(const ToolRun& run)
{
    QStringList out;
    const QStringList lines = run.out.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    for (const QString& line : lines.mid(1))
        out << line.section(u',', 6, 6) + u'/' + line.section(u',', 3, 3);
    return out;
}

// The journal command's filters over three entries, written in this order: card 5 added (dated
// when the test runs), card 6 added (dated 01.03.2020) and card 5's leave (dated 02.03.2020);
// each filter's arguments and the entries it prints.
struct JournalFilterCase {
    QStringList args;
    QStringList keys;
};

inline const std::vector<JournalFilterCase>& journalFilterCases()
{
    static const std::vector<JournalFilterCase> cases = {
        {{}, {"5/PRESCARD.DB", "6/PRESCARD.DB", "5/OTPUSK.DB"}},
        {{"--number", "5"}, {"5/PRESCARD.DB", "5/OTPUSK.DB"}},
        {{"--until", "02.03.2020"}, {"6/PRESCARD.DB", "5/OTPUSK.DB"}},
        {{"--since", "2020-03-02", "--until", "2020-03-02"}, {"5/OTPUSK.DB"}},
        {{"--since", "03.03.2020", "--number", "6"}, {}},
    };
    return cases;
}
