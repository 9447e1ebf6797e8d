#pragma once

#include <QPointer>
#include <QWidget>
#include <array>

class QToolButton;

namespace db
{
class Dataset;
}

namespace controls
{

// Four buttons side by side that move a cursor to its first, prior, next and last row, with
// the hints "First record", "Prior record", "Next record" and "Last record". A button that
// cannot move the cursor any further is disabled; all are disabled while the cursor is closed
// or has no rows. A move the table engine refuses is shown by the general error report.
class DataNavigator : public QWidget
{
    Q_OBJECT
public:
    enum Button { First, Prior, Next, Last };
    Q_ENUM(Button)

    explicit DataNavigator(QWidget* parent = nullptr);

    void setDataSource(db::Dataset* cursor);
    db::Dataset* dataSource() const { return cursor_; }
    QToolButton* button(Button which) const { return buttons_[which]; }

signals:
    // A button was pressed and has moved the cursor.
    void clicked(controls::DataNavigator::Button button);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void press(Button which);
    void scheduleUpdate();
    void updateButtons();

    QPointer<db::Dataset> cursor_;
    std::array<QToolButton*, 4> buttons_{};
    bool updateScheduled_ = false;
};

} // namespace controls
