#include "DataNavigator.h"

#include "ErrorReport.h"
#include "Pictures.h"
#include "db/Dataset.h"
#include "db/Error.h"

#include <QTimer>
#include <QToolButton>

namespace controls
{

namespace
{

struct ButtonLook {
    const char* name;
    const char* hint;
    Picture picture;
};

constexpr ButtonLook looks[] = {
    {"First", "First record", Picture::FirstRecord},
    {"Prior", "Prior record", Picture::PriorRecord},
    {"Next", "Next record", Picture::NextRecord},
    {"Last", "Last record", Picture::LastRecord},
};

} // namespace

DataNavigator::DataNavigator(QWidget* parent) : QWidget(parent)
{
    for (int i = 0; i < 4; ++i) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(looks[i].name));
        b->setToolTip(QString::fromLatin1(looks[i].hint));
        b->setIcon(picture(looks[i].picture));
        // Like the grid's scroll bars, the buttons leave the keyboard focus where it is.
        b->setFocusPolicy(Qt::NoFocus);
        const auto which = static_cast<Button>(i);
        connect(b, &QToolButton::clicked, this, [this, which] { press(which); });
        buttons_[i] = b;
    }
    updateButtons();
}

void DataNavigator::setDataSource(db::Dataset* cursor)
{
    if (cursor_)
        disconnect(cursor_, nullptr, this, nullptr);
    cursor_ = cursor;
    if (cursor_) {
        connect(cursor_, &db::Dataset::activeChanged, this, &DataNavigator::scheduleUpdate);
        connect(cursor_, &db::Dataset::currentChanged, this, &DataNavigator::scheduleUpdate);
        connect(cursor_, &db::Dataset::contentChanged, this, &DataNavigator::scheduleUpdate);
    }
    updateButtons();
}

void DataNavigator::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Four equal buttons across the whole width.
    const int w = width();
    for (int i = 0; i < 4; ++i) {
        const int left = w * i / 4;
        buttons_[i]->setGeometry(left, 0, w * (i + 1) / 4 - left, height());
    }
}

void DataNavigator::press(Button which)
{
    if (!cursor_)
        return;
    const bool moved = runReported(window(), [&] {
        switch (which) {
        case First:
            cursor_->First();
            break;
        case Prior:
            cursor_->Prior();
            break;
        case Next:
            cursor_->Next();
            break;
        case Last:
            cursor_->Last();
            break;
        }
    });
    updateButtons();
    if (moved)
        emit clicked(which);
}

void DataNavigator::scheduleUpdate()
{
    // The cursor tells of its new row before it has set its edge marks: read them afterwards.
    if (updateScheduled_)
        return;
    updateScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        updateScheduled_ = false;
        updateButtons();
    });
}

void DataNavigator::updateButtons()
{
    const bool rows = cursor_ && cursor_->Active() && cursor_->HasCurrentRow();
    // Standing on the first or the last row counts as being at that edge, whether the cursor
    // came there by First or Last or step by step (its Bof and Eof say only how it moved).
    bool atFirst = true;
    bool atLast = true;
    if (rows) {
        atFirst = cursor_->Bof();
        atLast = cursor_->Eof();
        // One step over the index each way, never a count of the rows (a hidden browser
        // would count a million cards at start-up). A table that cannot be read leaves the
        // edge marks, and a button pressed reports the failure.
        if (cursor_->state() != db::Dataset::State::Inserting) {
            try {
                atFirst = atFirst || cursor_->AtFirstRow();
                atLast = atLast || cursor_->AtLastRow();
            } catch (const db::Error&) {
            }
        }
    }
    buttons_[First]->setEnabled(!atFirst);
    buttons_[Prior]->setEnabled(!atFirst);
    buttons_[Next]->setEnabled(!atLast);
    buttons_[Last]->setEnabled(!atLast);
}

} // namespace controls
