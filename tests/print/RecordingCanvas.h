#pragma once

#include "print/PageCanvas.h"

#include <QList>
#include <QSize>
#include <QString>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

// A canvas that keeps what was drawn on it, page by page.
class RecordingCanvas : public print::PageCanvas
{
public:
    struct Mark {
        Mark() = default;
        Mark(int page, int x, int y, QString text, QSize image = {})
            : page(page), x(x), y(y), text(std::move(text)), image(image)
        {
        }

        int page = 0;
        int x = 0;
        int y = 0;
        QString text; // empty for an image
        QSize image;

        bool operator==(const Mark&) const = default;
    };

    // Every character is CharWidth units wide.
    static constexpr int CharWidth = 20;

    // Half of the int maximum acts as a page without practical limit, while adding an ordinary
    // coordinate to it still does not overflow.
    explicit RecordingCanvas(int pageHeight = std::numeric_limits<int>::max() / 2,
                             int pageWidth = std::numeric_limits<int>::max() / 2)
        : pageHeight_(pageHeight), pageWidth_(pageWidth)
    {
    }

    void textOut(int x, int y, const QString& text, int room) override
    {
        marks_.append({page_, x, y, text, {}});
        rooms_.append(room);
    }
    void draw(int x, int y, const QImage& image, QSize size) override
    {
        marks_.append({page_, x, y, {}, size});
        rooms_.append(0);
        images_.append(image.size());
    }
    void line(int x1, int y1, int x2, int y2) override { lines_.append({page_, x1, y1, x2, y2}); }
    void newPage() override { ++page_; }
    int pageHeight() const override { return pageHeight_; }
    int pageWidth() const override { return pageWidth_; }
    int textWidth(const QString& text) const override { return CharWidth * int(text.size()); }

    // A ruled line.
    struct Rule {
        int page = 0;
        int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        bool operator==(const Rule&) const = default;
    };

    const QList<Mark>& marks() const { return marks_; }
    const QList<Rule>& rules() const { return lines_; }
    // The natural sizes of the images drawn, in the order drawn.
    const QList<QSize>& imagesGiven() const { return images_; }
    // The width a text mark takes on the page: its own, or as narrow as a painter draws it
    // in its room, no narrower than the narrowest a text is drawn.
    int drawnWidth(qsizetype index) const
    {
        const Mark& m = marks_[index];
        const int natural = textWidth(m.text);
        const int room = rooms_[index] > 0 ? rooms_[index] : pageWidth_ - m.x;
        if (natural <= room)
            return natural;
        return std::max(room, int(std::ceil(natural * print::NarrowestText)));
    }
    int pages() const { return page_ + 1; }
    // The room the first text `text` was given.
    int roomOf(const QString& text) const
    {
        for (qsizetype i = 0; i < marks_.size(); ++i)
            if (marks_[i].text == text)
                return rooms_[i];
        return -1;
    }
    // The marks with this text, in the order drawn.
    QList<Mark> find(const QString& text) const
    {
        QList<Mark> found;
        for (const Mark& m : marks_)
            if (m.text == text)
                found.append(m);
        return found;
    }

private:
    int pageHeight_;
    int pageWidth_;
    int page_ = 0;
    QList<Mark> marks_;
    QList<int> rooms_;
    QList<QSize> images_;
    QList<Rule> lines_;
};
