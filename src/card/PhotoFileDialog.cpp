#include "PhotoFileDialog.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStringListModel>

namespace card
{

namespace
{

bool isPattern(const QString& text)
{
    return text.contains(QLatin1Char('*')) || text.contains(QLatin1Char('?'));
}

} // namespace

PhotoFileDialog::PhotoFileDialog(QWidget* parent) : QFileDialog(parent)
{
    setObjectName(QStringLiteral("FileOpenDialog"));
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(QFileDialog::AcceptOpen);
    setFileMode(QFileDialog::ExistingFile);
    setNameFilters(pictureKinds());

    nameBox_ = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!nameBox_)
        return;
    // A drop-down of its own beside Qt's completer, which keeps completing file names.
    history_ = new QCompleter(new QStringListModel(historyEntries(), this), this);
    history_->setObjectName(QStringLiteral("HistoryList"));
    history_->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    history_->setWidget(nameBox_);
    connect(history_, qOverload<const QString&>(&QCompleter::activated), nameBox_,
            &QLineEdit::setText);
    nameBox_->installEventFilter(this);
    // Ahead of the completer's own handling, which would hand Enter to the file-name box
    // and so to the dialog's Open before the entry is taken.
    history_->popup()->installEventFilter(this);
}

QStringList PhotoFileDialog::pictureKinds()
{
    return {QStringLiteral(".bmp (*.bmp)"), QStringLiteral(".wmf (*.wmf)"),
            QStringLiteral(".ico (*.ico)")};
}

QStringList PhotoFileDialog::historyEntries()
{
    return {QStringLiteral("*.bmp"), QStringLiteral("*.* Any files")};
}

QString PhotoFileDialog::choose()
{
    // Each run starts from the three kinds; the folder stays where the last file was chosen.
    setNameFilters(pictureKinds());
    if (exec() != QDialog::Accepted)
        return {};
    const QStringList chosen = selectedFiles();
    return chosen.isEmpty() ? QString() : chosen.constFirst();
}

bool PhotoFileDialog::applyPattern(const QString& text)
{
    const QString entry = text.trimmed();
    if (!isPattern(entry))
        return false;
    // A history entry carries its description after the pattern.
    QString pattern = entry.section(QLatin1Char(' '), 0, 0);
    const QFileInfo named(pattern);
    if (pattern.contains(QLatin1Char('/'))) {
        const QString folder = named.path();
        if (!isPattern(folder)) {
            setDirectory(QDir(directory()).absoluteFilePath(folder));
            pattern = named.fileName();
        }
    }
    QStringList filters = pictureKinds();
    if (!filters.contains(pattern))
        filters << pattern;
    setNameFilters(filters);
    selectNameFilter(pattern);
    nameBox_->clear();
    // Qt's own file-name completion may have marked the folder for the pattern's text.
    for (const char* view : {"listView", "treeView"}) {
        if (auto* files = findChild<QAbstractItemView*>(QString::fromLatin1(view)))
            files->clearSelection();
    }
    return true;
}

void PhotoFileDialog::accept()
{
    // Enter in the file-name box and Open alike: a pattern lists its files.
    if (nameBox_ && applyPattern(nameBox_->text()))
        return;
    QFileDialog::accept();
}

bool PhotoFileDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (history_ && watched == history_->popup() && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QModelIndex entry = history_->popup()->currentIndex();
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && entry.isValid()) {
            history_->popup()->hide();
            nameBox_->setText(entry.data().toString());
            applyPattern(nameBox_->text());
            return true;
        }
    }
    if (watched == nameBox_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Down: {
            // Down opens the history, unless Qt's completion list is already open.
            const QCompleter* own = nameBox_->completer();
            if (own && own->popup() && own->popup()->isVisible())
                break;
            history_->setCompletionPrefix(QString());
            history_->complete();
            return true;
        }
        default:
            break;
        }
    }
    return QFileDialog::eventFilter(watched, event);
}

} // namespace card
