#include "DataEdit.h"

#include "MessageBoxes.h"
#include "db/Dataset.h"
#include "db/Error.h"

#include <QFocusEvent>
#include <QPointer>
#include <QTimer>

namespace controls
{

DataEdit::DataEdit(QWidget* parent) : QLineEdit(parent)
{
    // textEdited comes only from the user's edits, not from setText, so showing a row never counts
    // as typing.
    connect(this, &QLineEdit::textEdited, this, [this] { typed_ = true; });
}

void DataEdit::bind(db::Dataset* data, const QString& fieldName)
{
    if (data_)
        disconnect(data_, nullptr, this, nullptr);
    data_ = data;
    fieldName_ = fieldName;
    if (data_) {
        connect(data_, &db::Dataset::currentChanged, this, &DataEdit::showField);
        connect(data_, &db::Dataset::activeChanged, this, &DataEdit::showField);
    }
    showField();
}

void DataEdit::showField()
{
    if (applying_)
        return;
    ++shownCount_;
    typed_ = false;
    db::Field* field = data_ && data_->Active() ? data_->FindField(fieldName_) : nullptr;
    const bool hasRow = field && data_->HasCurrentRow();
    setText(hasRow ? field->AsString() : QString());
    // Nothing can be typed into a field of a table the user may not change.
    setReadOnly(!hasRow || !data_->CanModify());
}

void DataEdit::applyTyped()
{
    if (!typed_ || !data_)
        return;
    db::Field* field = data_->FindField(fieldName_);
    if (!field)
        throw db::Error::fieldNotFound(fieldName_);
    applying_ = true;
    try {
        data_->SetCurrentValue(field->Index(), text());
    } catch (...) {
        applying_ = false;
        throw;
    }
    applying_ = false;
    // Reached only when the write succeeded; after a throw the text still counts as typed.
    typed_ = false;
}

void DataEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // A focus that goes to a menu or a box of the program's own comes back here.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason)
        return;
    try {
        applyTyped();
    } catch (const db::Error& error) {
        refused(error.text(), text());
    }
}

void DataEdit::refused(const QString& message, const QString& text)
{
    // The report waits until the focus has settled where it went, then takes it back here.
    const quint64 shown = shownCount_;
    QTimer::singleShot(0, this, [this, message, text, shown] {
        showErrorReport(window(), message);
        // If shownCount_ was 5 at the refusal and is 6 now, the newer showing keeps its text.
        if (shown == shownCount_) {
            setText(text);
            typed_ = true;
        }
        setFocus(Qt::OtherFocusReason);
    });
}

} // namespace controls
