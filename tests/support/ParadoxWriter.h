#pragma once

#include "paradox/Reader.h"

#include <QFile>
#include <QHash>
#include <QString>
#include <QVariant>
#include <vector>

// Writes Paradox 7 table files of alpha, short, long, number and date fields, without index
// or memo file: what a department's legacy tables look like to the importer, made in the
// tests and the benchmark. Values: a null QVariant is blank, text is written in the file's
// code page and cut to the field's size.
class ParadoxWriter
{
public:
    struct Field {
        QString name;
        paradox::FieldType type;
        int size = 0; // alpha only; the other kinds have their own
    };

    // `headerCodePage` is what the header claims; `textCodePage` what the text is written in.
    ParadoxWriter(const QString& path, std::vector<Field> fields, int headerCodePage = 1251,
                  int textCodePage = 0, int blockKilobytes = 4);
    ~ParadoxWriter();
    void add(const std::vector<QVariant>& values);
    // Writes the last block and the header; false when the file could not be written.
    bool close();

private:
    void flushBlock();
    QByteArray encode(const QString& text) const;

    QFile file_;
    std::vector<Field> fields_;
    QHash<char16_t, char> upper_; // the code page's letters above 0x7F
    int headerCodePage_;
    int textCodePage_;
    int blockSize_;
    int recordSize_ = 0;
    int headerSize_ = 0;
    QByteArray block_;
    int inBlock_ = 0;
    int blocks_ = 0;
    qint64 records_ = 0;
    bool closed_ = false;
};
