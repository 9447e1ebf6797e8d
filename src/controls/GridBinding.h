#pragma once

namespace db
{
class Dataset;
}

namespace controls
{

class DataGrid;

// Binds a grid to its cursor the first time the grid is shown. A grid over the whole card
// table keeps a row header of a million rows; its window is created at start-up but may never
// be shown in a session, so the grid costs start-up nothing until then. The cursor itself is
// opened and set up by its window as usual.
void bindWhenShown(DataGrid* grid, db::Dataset* cursor);

} // namespace controls
