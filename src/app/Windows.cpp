#include "Windows.h"

#include "TForm1.h"
#include "card/TDelForm.h"
#include "card/TEditForm.h"
#include "card/TNasnForm.h"
#include "card/TOtpuskForm.h"
#include "card/TTabbedNotebookDlg1.h"
#include "print/TPrintForm.h"
#include "reference/TEdForm.h"
#include "reference/TGodnForm.h"
#include "reference/TNameEdForm.h"
#include "reference/TNationForm.h"
#include "reference/TPostForm.h"
#include "reference/TPredprForm.h"
#include "reference/TQualifForm.h"
#include "reference/TSpetialForm.h"
#include "reference/TVidForm.h"
#include "reference/TVoinForm.h"
#include "search/TTabbedNotebookDlg.h"
#include "search/TTotalForm.h"
#include "transfer/TCopyForm.h"

#include <QPrinter>

namespace app
{

template <typename Window, typename... Args> Window* Windows::create(Args&&... args)
{
    auto window = std::make_unique<Window>(std::forward<Args>(args)...);
    Window* created = window.get();
    owned_.push_back(std::move(window));
    order_.append(created);
    return created;
}

Windows::Windows() : printer_(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    // The order in which the creation handlers open their tables.
    form1_ = create<TForm1>(*this);
    delForm_ = create<TDelForm>();
    editForm_ = create<TEditForm>();
    edForm_ = create<TEdForm>();
    nameEdForm_ = create<TNameEdForm>();
    nationForm_ = create<TNationForm>();
    postForm_ = create<TPostForm>();
    predprForm_ = create<TPredprForm>();
    printForm_ = create<TPrintForm>(*printer_);
    qualifForm_ = create<TQualifForm>();
    spetialForm_ = create<TSpetialForm>();
    totalForm_ = create<TTotalForm>();
    tabbedNotebookDlg_ = create<TTabbedNotebookDlg>();
    tabbedNotebookDlg1_ = create<TTabbedNotebookDlg1>(otpuskRef_, nasnRef_);
    copyForm_ = create<TCopyForm>();
    nasnForm_ = create<TNasnForm>();
    nasnRef_.set(nasnForm_);
    otpuskForm_ = create<TOtpuskForm>();
    otpuskRef_.set(otpuskForm_);
    vidForm_ = create<TVidForm>();
    voinForm_ = create<TVoinForm>();
    godnForm_ = create<TGodnForm>();
}

Windows::~Windows()
{
    // The last window created goes first; the printer goes after every window.
    order_.clear();
    while (!owned_.empty())
        owned_.pop_back();
}

} // namespace app
