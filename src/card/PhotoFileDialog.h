#pragma once

#include <QFileDialog>
#include <QStringList>

class QCompleter;
class QLineEdit;

namespace card
{

// The open-file dialog in which a card's photograph is chosen: Qt's own dialog with the three
// picture kinds as its file types. Its file-name box offers the history entries "*.bmp" and
// "*.* Any files" (Down opens them), and a pattern applied there with Enter or Open lists the
// files it matches instead of looking for a file of that name. Qt's own file-name completion
// stays.
class PhotoFileDialog : public QFileDialog
{
    Q_OBJECT
public:
    explicit PhotoFileDialog(QWidget* parent);

    // Runs the dialog modally: the full name of the chosen file, empty when it was cancelled.
    QString choose();

    static QStringList pictureKinds();
    static QStringList historyEntries();
    // The drop-down of the history entries under the file-name box.
    QCompleter* history() const { return history_; }

    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // "*.* Any files" applies "*.*"; a pattern may name its folder ("/photos/*.bmp").
    bool applyPattern(const QString& text);

    QLineEdit* nameBox_ = nullptr;
    QCompleter* history_ = nullptr;
};

} // namespace card
