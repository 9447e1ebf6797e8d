#include "LookupCombo.h"

#include "ErrorReport.h"
#include "db/Error.h"
#include "db/Field.h"

#include <QScopedValueRollback>
#include <utility>

namespace controls
{

LookupCombo::LookupCombo(QWidget* parent) : QComboBox(parent)
{
    setEditable(false);
    connect(this, &QComboBox::activated, this, &LookupCombo::entryChosen);
}

void LookupCombo::bind(db::Table* lookup, const QString& keyField, const QString& listField,
                       db::Dataset* data, const QString& dataField)
{
    for (const QMetaObject::Connection& connection : std::as_const(connections_))
        disconnect(connection);
    connections_.clear();

    lookup_ = lookup;
    data_ = data;
    keyField_ = keyField;
    listField_ = listField;
    dataField_ = dataField;
    shownCode_.reset();
    followedCode_ = QVariant();
    touched_ = false;
    followed_ = false;
    dataRereading_ = false;
    clear();

    if (lookup) {
        connections_ << connect(lookup, &db::Dataset::activeChanged, this,
                                &LookupCombo::lookupOpenedOrClosed);
        connections_ << connect(lookup, &db::Dataset::contentChanged, this,
                                &LookupCombo::lookupContentChanged);
        // The reference cursor moving by itself changes nothing here: what the combo shows
        // follows the data cursor's code, and the stored code follows the reference cursor.
    }
    if (data) {
        // Opening and closing also move the cursor, so currentChanged covers them.
        connections_ << connect(data, &db::Dataset::currentChanged, this, &LookupCombo::dataMoved);
        connections_ << connect(data, &db::Dataset::contentChanged, this,
                                [this] { dataRereading_ = true; });
    }

    if (!lookup || !lookup->Active() || runReported(window(), [this] { reloadEntries(); }))
        follow();
}

void LookupCombo::checkActiveIndex() const
{
    const db::TableDef* def = db::findTable(lookup_->TableName());
    if (!def) // a table that could not be opened
        throw db::Error::closedDataset();
    const int key = def->fieldIndex(keyField_);
    if (key < 0)
        throw db::Error::fieldNotFound(keyField_);
    if (lookup_->ActiveIndexField() != key)
        throw db::Error::lookupIndex(QString::fromUtf8(def->fields[std::size_t(key)].name));
}

void LookupCombo::showCurrentCode()
{
    if (!lookup_ || !data_)
        return;
    checkActiveIndex();
    if (!data_->Active() || !lookup_->Active())
        throw db::Error::closedDataset();

    const QScopedValueRollback<bool> guard(updating_, true);
    touched_ = false;
    followedCode_ = QVariant();
    if (!data_->HasCurrentRow()) {
        showCode(std::nullopt);
        return;
    }
    const db::Field& field = data_->FieldByName(dataField_);
    if (!field.IsNull())
        followedCode_ = field.Value();
    if (field.IsNull() || field.AsString().isEmpty()) {
        showCode(std::nullopt);
        return;
    }
    const qint32 code = field.AsInteger();
    if (lookup_->FindKey(code)) {
        if (indexOfCode(code) < 0)
            reloadEntries(); // an entry added since the list was read
        showCode(code);
    } else {
        showCode(std::nullopt);
        lookup_->First();
    }
}

void LookupCombo::reloadEntries()
{
    const QScopedValueRollback<bool> guard(updating_, true);
    const std::optional<qint32> shown = shownCode_;
    clear();
    shownCode_.reset();
    if (!lookup_ || !lookup_->Active())
        return;
    checkActiveIndex();

    // The stored rows in one read, without moving the reference cursor; the number field is
    // the table's index (checked above), so they come in number order.
    const db::Field& key = lookup_->FieldByName(keyField_);
    const int text = lookup_->FieldByName(listField_).Index();
    for (const db::RowData& row : lookup_->RowsAt(0, lookup_->RowCount())) {
        addItem(db::Field::textOf(row.values.value(text)),
                db::Field::integerOf(key.Def(), row.values.value(key.Index())));
    }

    showCode(shown);
}

void LookupCombo::showCode(std::optional<qint32> code)
{
    const QScopedValueRollback<bool> guard(updating_, true);
    const int index = code ? indexOfCode(*code) : -1;
    setCurrentIndex(index);
    shownCode_ = index >= 0 ? code : std::nullopt;
}

int LookupCombo::indexOfCode(qint32 code) const
{
    return findData(code);
}

void LookupCombo::entryChosen(int index)
{
    if (updating_ || !lookup_ || index < 0)
        return;
    const qint32 code = itemData(index).toInt();
    shownCode_ = code;
    touched_ = true;
    runReported(window(), [this, code] {
        checkActiveIndex();
        lookup_->FindKey(code);
    });
}

QVariantList LookupCombo::dataRow() const
{
    QVariantList values;
    if (data_ && data_->Active() && data_->HasCurrentRow()) {
        for (int i = 0; i < data_->FieldCount(); ++i)
            values << data_->CurrentValue(i);
    }
    return values;
}

qint64 LookupCombo::dataRowid() const
{
    if (!data_ || !data_->Active() || data_->state() == db::Dataset::State::Inserting)
        return 0;
    return data_->CurrentRow().rowid;
}

void LookupCombo::rememberFollowedRow()
{
    followedRow_ = dataRow();
    followedRowid_ = dataRowid();
    followed_ = true;
}

QVariant LookupCombo::shownCode() const
{
    return shownCode_ ? QVariant(*shownCode_) : QVariant();
}

QVariant LookupCombo::codeKeepingUnshown() const
{
    if (shownCode_ || touched_)
        return shownCode();
    return followedCode_;
}

LookupCombo::Hold::Hold(std::initializer_list<LookupCombo*> combos)
{
    for (LookupCombo* combo : combos)
        hold(combo);
}

void LookupCombo::Hold::hold(LookupCombo* combo)
{
    ++combo->held_;
    combos_ << combo;
}

LookupCombo::Hold::~Hold()
{
    for (LookupCombo* combo : std::as_const(combos_)) {
        if (combo)
            combo->release(false);
    }
}

void LookupCombo::Hold::follow()
{
    for (LookupCombo* combo : std::as_const(combos_)) {
        if (combo)
            combo->release(true);
    }
    combos_.clear();
}

void LookupCombo::release(bool followData)
{
    if (held_ == 0 || --held_ > 0)
        return;
    dataRereading_ = false;
    if (followData) {
        follow();
        return;
    }
    // The choices stay; the row the data cursor now stands on is the one followed, so that
    // reading it again later does not undo them.
    rememberFollowedRow();
}

void LookupCombo::dataMoved()
{
    if (held_ > 0)
        return;
    if (keepChoice_ && touched_ && lookup_ && lookup_->Active()) {
        dataRereading_ = false;
        rememberFollowedRow();
        return;
    }
    // A write to the data table reads the current row again; while it is the same row with
    // the same code, the code on show and a choice the user made since stay, whatever else
    // another window or program changed in that row.
    const bool reread = std::exchange(dataRereading_, false);
    if (reread && followed_ && data_ && data_->Active()) {
        const QVariantList row = dataRow();
        const db::Field* field = data_->FindField(dataField_);
        const int code = field ? field->Index() : -1;
        if (row == followedRow_ || (followedRowid_ != 0 && dataRowid() == followedRowid_ &&
                                    code >= 0 && row.value(code) == followedRow_.value(code))) {
            followedRow_ = row;
            return;
        }
    }
    follow();
}

void LookupCombo::follow()
{
    if (updating_)
        return;
    followed_ = false;
    touched_ = false;
    followedCode_ = QVariant();
    if (!lookup_ || !data_ || !lookup_->Active() || !data_->Active()) {
        showCode(std::nullopt);
        return;
    }
    if (!runReported(window(), [this] { showCurrentCode(); }))
        showCode(std::nullopt);
    if (data_)
        rememberFollowedRow();
}

void LookupCombo::lookupOpenedOrClosed(bool active)
{
    if (!active) {
        const QScopedValueRollback<bool> guard(updating_, true);
        clear();
        shownCode_.reset();
        return;
    }
    if (runReported(window(), [this] { reloadEntries(); }))
        follow();
}

void LookupCombo::lookupContentChanged()
{
    if (updating_ || !lookup_ || !lookup_->Active())
        return;
    runReported(window(), [this] { reloadEntries(); });
}

} // namespace controls
