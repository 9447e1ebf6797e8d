#pragma once

#include <QDialog>
#include <memory>

namespace Ui
{
class TTabbedNotebookDlg;
}

// The search and view dialog: criteria on one page, the cards found on the other.
class TTabbedNotebookDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TTabbedNotebookDlg(QWidget* parent = nullptr);
    ~TTabbedNotebookDlg() override;

private:
    const std::unique_ptr<Ui::TTabbedNotebookDlg> ui_;
};
