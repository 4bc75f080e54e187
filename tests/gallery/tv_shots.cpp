// The television form's own widgets: the page frame, the connect ring in its three looks and the
// document pages.

#include "gallery/gallery.h"

#include "screens/tv/tv_connect_ring.h"
#include "screens/tv/tv_document_page.h"
#include "screens/tv/tv_page_background.h"
#include "ui_kit/design_scale.h"

#include <QPainter>
#include <QVBoxLayout>

using namespace talv;
using namespace talv::gallery;

namespace {

// The home tab's connect card (420 × 491 design units, radius 12) on the page frame, at its place
// below the top bar (48, 5 in the tab's area, which starts 134 units down the page), holding a
// ring with `status`.
class CardOnPage final : public QWidget
{
public:
    explicit CardOnPage(SDConnectStatus status) { m_ring = new TvConnectRing(status, this); }
    [[nodiscard]] TvConnectRing *ring() const { return m_ring; }

protected:
    void resizeEvent(QResizeEvent *) override { m_ring->setGeometry(card()); }
    void paintEvent(QPaintEvent *) override
    {
        const DesignScale s = DesignScale::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x0E, 0x13, 0x1C, 0xB3));
        painter.drawRoundedRect(card(), s(12), s(12));
    }

private:
    [[nodiscard]] QRect card() const
    {
        const DesignScale s = DesignScale::of(this);
        return {s.px(48), s.px(134 + 5), s.px(420), s.px(491)};
    }
    TvConnectRing *m_ring;
};

} // namespace

TALV_GALLERY_SHOTS(tv)
{
    add({.name = QStringLiteral("tv_page_background"),
         .form = Form::tv(),
         .wholeWindow = true,
         .make = [] { return new TvPageBackground(new QWidget); }});

    for (const auto &[stem, status] : {std::pair{"wait", SDConnectStatus::wait},
                                       std::pair{"connecting", SDConnectStatus::connecting},
                                       std::pair{"connected", SDConnectStatus::connected}}) {
        const SDConnectStatus shown = status;
        add({.name = QStringLiteral("tv_connect_ring_") + QString::fromLatin1(stem),
             .form = Form::tv(),
             .wholeWindow = true,
             .make = [] { return new TvPageBackground(new CardOnPage(SDConnectStatus::wait)); },
             .settle =
                 [shown](QWidget *page, QWidget *) {
                     auto *card =
                         static_cast<CardOnPage *>(static_cast<TvPageBackground *>(page)->child());
                     // Connecting turns the ring: drawn an eighth of a turn on.
                     card->ring()->setStatus(shown);
                     if (shown == SDConnectStatus::connecting)
                         wait(125);
                 }});
    }

    // The two document pages, their text read.
    for (const auto document :
         {TvDocumentPage::Document::terms, TvDocumentPage::Document::privacy}) {
        add({.name = document == TvDocumentPage::Document::terms
                         ? QStringLiteral("tv_document_terms")
                         : QStringLiteral("tv_document_privacy"),
             .form = Form::tv(),
             .wholeWindow = true,
             .make = [document] { return new TvPageBackground(new TvDocumentPage(document)); },
             .settle = [](QWidget *, QWidget *) { wait(200); }});
    }
}
