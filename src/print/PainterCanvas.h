#pragma once

#include "PageCanvas.h"

#include <QFont>
#include <QPageRanges>
#include <QPainter>

class QPagedPaintDevice;

namespace print
{

// Draws on a paged device (a printer, a PDF file) in the card's units: the painter maps
// UnitsPerInch units onto an inch of the device, whatever its resolution, and writes in a
// font whose line fits the line pitch.
class PainterCanvas : public PageCanvas
{
public:
    // Starts the job on `device`; see started() for whether the device took it.
    explicit PainterCanvas(QPagedPaintDevice& device);
    ~PainterCanvas() override;
    PainterCanvas(const PainterCanvas&) = delete;
    PainterCanvas& operator=(const PainterCanvas&) = delete;

    void textOut(int x, int y, const QString& text, int room) override;
    void draw(int x, int y, const QImage& image, QSize size) override;
    void line(int x1, int y1, int x2, int y2) override;
    void newPage() override;
    int pageHeight() const override { return pageHeight_; }
    int pageWidth() const override { return pageWidth_; }
    int textWidth(const QString& text) const override;

    // False when the device refused the job (a printer that is not there, a file that
    // cannot be written); nothing is drawn then.
    bool started() const { return started_; }
    // Ends the job; false when the device refused it or failed on the way.
    bool finish();

    // The font the card is printed in: the largest size of the sans-serif face whose line
    // is no taller than the line pitch.
    static QFont cardFont();

private:
    void setUpPage();
    // Whether the card's page `page` (from 1) was asked for in the print dialog.
    bool asked(int page) const;

    QPagedPaintDevice& device_;
    QPainter painter_;
    QFont font_;
    qreal ascent_ = 0;
    int pageHeight_ = 0;
    int pageWidth_ = 0;
    bool started_ = false;
    bool failed_ = false;
    QPageRanges pagesAsked_;
    int page_ = 1;              // the card's page being drawn
    bool onDevicePage_ = false; // whether the device's current page is a card's page
};

} // namespace print
