#pragma once

#include "controls/WindowRef.h"

#include <QList>
#include <memory>
#include <vector>

class QPrinter;
class QWidget;

class TDelForm;
class TEditForm;
class TTabbedNotebookDlg1;
class TNasnForm;
class TOtpuskForm;
class TTotalForm;
class TTabbedNotebookDlg;
class TPrintForm;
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
class TCopyForm;

class TForm1;

namespace app
{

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
    TDelForm* delForm() const { return delForm_; }
    TEditForm* editForm() const { return editForm_; }
    TEdForm* edForm() const { return edForm_; }
    TNameEdForm* nameEdForm() const { return nameEdForm_; }
    TNationForm* nationForm() const { return nationForm_; }
    TPostForm* postForm() const { return postForm_; }
    TPredprForm* predprForm() const { return predprForm_; }
    TPrintForm* printForm() const { return printForm_; }
    TQualifForm* qualifForm() const { return qualifForm_; }
    TSpetialForm* spetialForm() const { return spetialForm_; }
    TTotalForm* totalForm() const { return totalForm_; }
    TTabbedNotebookDlg* tabbedNotebookDlg() const { return tabbedNotebookDlg_; }
    TTabbedNotebookDlg1* tabbedNotebookDlg1() const { return tabbedNotebookDlg1_; }
    TCopyForm* copyForm() const { return copyForm_; }
    TNasnForm* nasnForm() const { return nasnForm_; }
    TOtpuskForm* otpuskForm() const { return otpuskForm_; }
    TVidForm* vidForm() const { return vidForm_; }
    TVoinForm* voinForm() const { return voinForm_; }
    TGodnForm* godnForm() const { return godnForm_; }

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
    TDelForm* delForm_ = nullptr;
    TEditForm* editForm_ = nullptr;
    TEdForm* edForm_ = nullptr;
    TNameEdForm* nameEdForm_ = nullptr;
    TNationForm* nationForm_ = nullptr;
    TPostForm* postForm_ = nullptr;
    TPredprForm* predprForm_ = nullptr;
    TPrintForm* printForm_ = nullptr;
    TQualifForm* qualifForm_ = nullptr;
    TSpetialForm* spetialForm_ = nullptr;
    TTotalForm* totalForm_ = nullptr;
    TTabbedNotebookDlg* tabbedNotebookDlg_ = nullptr;
    TTabbedNotebookDlg1* tabbedNotebookDlg1_ = nullptr;
    TCopyForm* copyForm_ = nullptr;
    TNasnForm* nasnForm_ = nullptr;
    TOtpuskForm* otpuskForm_ = nullptr;
    TVidForm* vidForm_ = nullptr;
    TVoinForm* voinForm_ = nullptr;
    TGodnForm* godnForm_ = nullptr;
};

} // namespace app
