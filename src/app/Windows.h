#pragma once

#include "controls/WindowRef.h"

#include <QList>
#include <memory>
#include <vector>

class QPrinter;
class QWidget;

namespace card
{
class TDelForm;
class TEditForm;
class TTabbedNotebookDlg1;
class TNasnForm;
class TOtpuskForm;
} // namespace card
namespace search
{
class TTotalForm;
class TTabbedNotebookDlg;
} // namespace search
namespace print
{
class TPrintForm;
}
namespace reference
{
class TEdForm;
class TNameEdForm;
class TNationForm;
class TPostForm;
class TPredprForm;
class TQualifForm;
class TSpetialForm;
class TVidForm;
class TVoinForm;
class TGodnForm;
} // namespace reference
namespace transfer
{
class TCopyForm;
}

namespace app
{

class TForm1;

// The program's twenty windows and its one printer, alive for the whole run. The windows are
// created once, in a fixed order with the main window first, and destroyed in the reverse
// order; each window's creation handler runs (and reports its own errors) inside its
// constructor, so a failing one does not stop start-up.
class Windows
{
public:
    Windows();
    ~Windows();
    Windows(const Windows&) = delete;
    Windows& operator=(const Windows&) = delete;

    // Every window in the order of creation.
    const QList<QWidget*>& inCreationOrder() const { return order_; }

    // The current printer: the printer set-up changes it and the print window prints on it.
    QPrinter& printer() const { return *printer_; }

    TForm1* form1() const { return form1_; }
    card::TDelForm* delForm() const { return delForm_; }
    card::TEditForm* editForm() const { return editForm_; }
    reference::TEdForm* edForm() const { return edForm_; }
    reference::TNameEdForm* nameEdForm() const { return nameEdForm_; }
    reference::TNationForm* nationForm() const { return nationForm_; }
    reference::TPostForm* postForm() const { return postForm_; }
    reference::TPredprForm* predprForm() const { return predprForm_; }
    print::TPrintForm* printForm() const { return printForm_; }
    reference::TQualifForm* qualifForm() const { return qualifForm_; }
    reference::TSpetialForm* spetialForm() const { return spetialForm_; }
    search::TTotalForm* totalForm() const { return totalForm_; }
    search::TTabbedNotebookDlg* tabbedNotebookDlg() const { return tabbedNotebookDlg_; }
    card::TTabbedNotebookDlg1* tabbedNotebookDlg1() const { return tabbedNotebookDlg1_; }
    transfer::TCopyForm* copyForm() const { return copyForm_; }
    card::TNasnForm* nasnForm() const { return nasnForm_; }
    card::TOtpuskForm* otpuskForm() const { return otpuskForm_; }
    reference::TVidForm* vidForm() const { return vidForm_; }
    reference::TVoinForm* voinForm() const { return voinForm_; }
    reference::TGodnForm* godnForm() const { return godnForm_; }

private:
    template <typename Window, typename... Args> Window* create(Args&&... args);

    // Declared first so that it outlives every window that holds a reference to it.
    const std::unique_ptr<QPrinter> printer_;
    std::vector<std::unique_ptr<QWidget>> owned_;
    QList<QWidget*> order_;

    // Windows created later than the card dialog that its buttons show.
    controls::WindowRef otpuskRef_;
    controls::WindowRef nasnRef_;

    TForm1* form1_ = nullptr;
    card::TDelForm* delForm_ = nullptr;
    card::TEditForm* editForm_ = nullptr;
    reference::TEdForm* edForm_ = nullptr;
    reference::TNameEdForm* nameEdForm_ = nullptr;
    reference::TNationForm* nationForm_ = nullptr;
    reference::TPostForm* postForm_ = nullptr;
    reference::TPredprForm* predprForm_ = nullptr;
    print::TPrintForm* printForm_ = nullptr;
    reference::TQualifForm* qualifForm_ = nullptr;
    reference::TSpetialForm* spetialForm_ = nullptr;
    search::TTotalForm* totalForm_ = nullptr;
    search::TTabbedNotebookDlg* tabbedNotebookDlg_ = nullptr;
    card::TTabbedNotebookDlg1* tabbedNotebookDlg1_ = nullptr;
    transfer::TCopyForm* copyForm_ = nullptr;
    card::TNasnForm* nasnForm_ = nullptr;
    card::TOtpuskForm* otpuskForm_ = nullptr;
    reference::TVidForm* vidForm_ = nullptr;
    reference::TVoinForm* voinForm_ = nullptr;
    reference::TGodnForm* godnForm_ = nullptr;
};

} // namespace app
