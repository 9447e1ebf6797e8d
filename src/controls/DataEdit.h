#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QString>

namespace db
{
class Dataset;
}

namespace controls
{

// A one-line edit bound to a field of a cursor's current row. It shows the field's text; what
// the user types is written into the field when the keyboard focus leaves the edit, as a
// pending change of the row that the cursor stores when it moves to another row. A text the
// field cannot take is refused there with the table engine's message, and the focus comes back
// to the edit with the text as typed.
class DataEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit DataEdit(QWidget* parent = nullptr);

    void bind(db::Dataset* data, const QString& fieldName);
    db::Dataset* dataSource() const { return data_; }

    // Writes a typed text into the field now. Throws db::Error when the field refuses it.
    void applyTyped();
    // Typed text not yet written into the field.
    bool hasTypedText() const { return typed_; }

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    void showField();
    void refused(const QString& message, const QString& text);

    QPointer<db::Dataset> data_;
    QString fieldName_;
    bool typed_ = false;
    bool applying_ = false;
    // Counts the rows shown, so that a refusal reported later knows whether the row is still
    // the one the text was typed on.
    quint64 shownCount_ = 0;
};

} // namespace controls
