#pragma once

#include "db/Table.h"

#include <QComboBox>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <initializer_list>
#include <optional>

namespace controls
{

// A drop-down of a reference table's texts in number order, showing the entry whose number
// equals a coded field of a data cursor's current row. Choosing an entry moves the reference
// cursor onto it and changes no stored row.
class LookupCombo : public QComboBox
{
    Q_OBJECT
public:
    explicit LookupCombo(QWidget* parent = nullptr);

    // lookup: the reference cursor; keyField and listField: its number and text fields.
    // data and dataField: the cursor and coded field whose value the combo shows.
    void bind(db::Table* lookup, const QString& keyField, const QString& listField,
              db::Dataset* data, const QString& dataField);

    // Shows the data cursor's current code again and moves the reference cursor after it.
    // Throws db::Error ("%s must be the lookup table's active index", closed dataset, ...).
    void showCurrentCode();
    // Reads the reference table's entries again (after it was opened or changed).
    void reloadEntries();

    db::Table* lookupTable() const { return lookup_; }

    // An entry the user chose stays whenever the data cursor moves by itself (another window
    // or program removed the row it stood on, say), until the combo is made to follow the
    // cursor: by opening, showCurrentCode() or Hold::follow(). Off by default: a chosen entry
    // gives way to the code of the row the cursor moves to.
    void setKeepChoice(bool keep) { keepChoice_ = keep; }

    // The code a new row stores for this combo: the number of the entry on show, or blank (a
    // null value) when it shows nothing. Never a code the user cannot see.
    QVariant shownCode() const;
    // The code a replaced row stores: as shownCode(), but a combo that shows nothing and was
    // not touched since it last followed the data cursor gives the code that row holds (a
    // number no entry has, or blank), so that a code nobody chose to change is kept.
    QVariant codeKeepingUnshown() const;

    // Keeps what the combos show, and their reference cursors, while a command moves their data
    // cursor (the key search and the writes of storing a card). Released by default keeping
    // the user's choices; follow() shows the data cursor's codes again instead.
    class Hold
    {
    public:
        explicit Hold(std::initializer_list<LookupCombo*> combos);
        template <typename Range> explicit Hold(const Range& combos)
        {
            for (LookupCombo* combo : combos)
                hold(combo);
        }
        ~Hold();
        void follow();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        void hold(LookupCombo* combo);
        QList<QPointer<LookupCombo>> combos_;
    };

private:
    void entryChosen(int index);
    void checkActiveIndex() const;
    // Signal handlers: they never throw and report errors through the general error report.
    void follow();
    void dataMoved();
    QVariantList dataRow() const; // the data cursor's current values; empty without a row
    qint64 dataRowid() const;     // the data cursor's current row; 0 without one
    void rememberFollowedRow();
    void lookupOpenedOrClosed(bool active);
    void lookupContentChanged();
    // Shows the entry of `code`, or no text.
    void showCode(std::optional<qint32> code);
    int indexOfCode(qint32 code) const;

    QPointer<db::Table> lookup_;
    QPointer<db::Dataset> data_;
    QString keyField_;
    QString listField_;
    QString dataField_;
    void release(bool followData);

    bool updating_ = false;
    int held_ = 0;
    std::optional<qint32> shownCode_; // the number of the entry on show
    QVariant followedCode_;           // the data row's code when the combo last followed it
    bool touched_ = false;            // the user chose an entry since then
    bool keepChoice_ = false;
    // The data row last followed, to tell a move to another row from the same row read again
    // after a write elsewhere, which must not undo the user's choice.
    QVariantList followedRow_;
    qint64 followedRowid_ = 0;
    bool followed_ = false;
    bool dataRereading_ = false;
    QList<QMetaObject::Connection> connections_;
};

} // namespace controls
