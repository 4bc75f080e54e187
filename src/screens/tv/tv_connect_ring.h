#pragma once

#include "records/enums.h"

#include <QHash>
#include <QPixmap>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

namespace talv {

class StyledText;

// The face of the television home tab's connect card: a ring whose colour follows the status it is
// given (gray while waiting, yellow while connecting, green when connected), a rocket and a label
// in the middle, centred in the card. The ring turns, one turn a second, while the status is
// connecting, and stops at any other status: a connect dropped by a stop never leaves it turning
// in its waiting look. A stopped ring keeps its angle, and turns on from there when it starts
// again. It has no action of its own.
class TvConnectRing final : public QWidget
{
    Q_OBJECT
public:
    explicit TvConnectRing(SDConnectStatus status = SDConnectStatus::wait,
                           QWidget *parent = nullptr);

    // Shows `status`; the same status again changes nothing.
    void setStatus(SDConnectStatus status);
    [[nodiscard]] SDConnectStatus status() const { return m_status; }

    [[nodiscard]] bool rotating() const { return m_rotating; }
    // The ring's turn, in radians.
    [[nodiscard]] double angle() const { return m_angle; }

    // The ring picture and the label of a status.
    [[nodiscard]] static QString ringImageFor(SDConnectStatus status);
    [[nodiscard]] static QString labelFor(SDConnectStatus status);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setTurning(bool turning);
    // The picture at `width` logical pixels, made once per name and size: the ring is drawn at
    // every frame while it turns.
    QPixmap picture(const QString &name, double width);

    SDConnectStatus m_status;
    StyledText *m_label;
    bool m_rotating = false;
    double m_angle = 0;
    QVariantAnimation m_turn;
    QHash<QString, QPixmap> m_pictures;
};

} // namespace talv
