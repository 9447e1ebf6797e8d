#pragma once

#include <QMainWindow>
#include <memory>

class QAbstractButton;
class QAction;
class QMenu;
class QMenuBar;

namespace app
{
class Windows;
}

namespace Ui
{
class TForm1;
}

// The main window: a narrow strip with the menu and the tool bar. It holds no data; each
// command shows one of the other windows, except Exit and the printer set-up. Closing it
// ends the program.
class TForm1 : public QMainWindow
{
    Q_OBJECT
public:
    // `windows` is the program's set of windows; the ones after this window are created
    // later and are only reached when a command runs.
    explicit TForm1(const app::Windows& windows, QWidget* parent = nullptr);
    ~TForm1() override;

    QMenuBar* MainMenu1() const;
    QWidget* Panel1() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void connectCommands();
    void connectCommand(QAction* item, QAbstractButton* button, void (TForm1::*handler)());
    void showWindow(QWidget* window);
    void runPrinterSetup();

    void Add1BtnClick();
    void Edit1BtnClick();
    void Del1BtnClick();
    void Close1BtnClick();
    void TotalItemClick();
    void CopyItemClick();
    void PrintSetupItemClick();
    void PrintSetupBtnClick();
    void PrintBtnClick();
    void T2ItemClick();
    void ReportsItemClick();
    void JournalItemClick();
    void EducateBtnClick();
    void NameEdBtnClick();
    void NationalBtnClick();
    void PostBtnClick();
    void QualifBtnClick();
    void SpetialBtnClick();
    void PredprBtnClick();
    void VidItemClick();
    void NasnItemClick();
    void VoinItemClick();
    void GodnItemClick();
    void SearchBtnClick();

    const app::Windows& windows_;
    const std::unique_ptr<Ui::TForm1> ui_;
};
