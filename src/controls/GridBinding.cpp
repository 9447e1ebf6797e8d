/*
 * Delays giving a grid its cursor: a visible grid is bound at once, a hidden one gets an event
 * filter that binds it at its first Show event and then removes itself.
 */
#include "GridBinding.h"

#include "DataGrid.h"
#include "db/Dataset.h"

#include <QEvent>
#include <QPointer>

namespace controls
{

namespace
{

class BindOnShow : public QObject
{
public:
    BindOnShow(DataGrid* grid, db::Dataset* cursor) : QObject(grid), grid_(grid), cursor_(cursor)
    {
        grid->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == grid_ && event->type() == QEvent::Show) {
            grid_->removeEventFilter(this);
            grid_->setDataSource(cursor_);
            deleteLater();
        }
        // The grid still handles its own Show event.
        return false;
    }

private:
    DataGrid* grid_;
    // Reads as null if the cursor is destroyed before the grid is shown.
    QPointer<db::Dataset> cursor_;
};

} // namespace

void bindWhenShown(DataGrid* grid, db::Dataset* cursor)
{
    if (grid->isVisible())
        grid->setDataSource(cursor);
    else
        new BindOnShow(grid, cursor);
}

} // namespace controls
