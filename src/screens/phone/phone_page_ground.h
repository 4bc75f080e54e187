#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace talv {

class ImageView;

// The ground of a phone page: the light grey of the form, and a picture across the whole width
// at the top, behind the page's controls. Follows the page's width.
class PhonePageGround final : public QObject
{
    Q_OBJECT
public:
    // `topImage`: an asset path ("images/tongyong_top_bg.png").
    static PhonePageGround *attach(QWidget *page, const QString &topImage);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    PhonePageGround(QWidget *page, const QString &topImage);
    void place();

    QWidget *m_page;
    ImageView *m_top;
};

} // namespace talv
