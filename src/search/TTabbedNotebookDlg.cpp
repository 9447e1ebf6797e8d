#include "TTabbedNotebookDlg.h"

#include "controls/WindowBehaviour.h"
#include "ui_TTabbedNotebookDlg.h"

TTabbedNotebookDlg::TTabbedNotebookDlg(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TTabbedNotebookDlg>())
{
    ui_->setupUi(this);
    new controls::WindowBehaviour(this);
    // A dialog border: the window keeps its size.
    setFixedSize(size());
}

TTabbedNotebookDlg::~TTabbedNotebookDlg() = default;
