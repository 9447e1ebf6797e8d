#include "TTabbedNotebookDlg.h"

#include "ui_TTabbedNotebookDlg.h"

TTabbedNotebookDlg::TTabbedNotebookDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      ui_(std::make_unique<Ui::TTabbedNotebookDlg>())
{
    ui_->setupUi(this);
    // A dialog border: the window keeps its size.
    setFixedSize(size());
}

TTabbedNotebookDlg::~TTabbedNotebookDlg() = default;
