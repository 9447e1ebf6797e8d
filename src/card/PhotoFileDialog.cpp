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
    return true;
}

bool PhotoFileDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == nameBox_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (applyPattern(nameBox_->text()))
                return true;
            break;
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
