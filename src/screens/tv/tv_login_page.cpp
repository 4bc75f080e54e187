#include "screens/tv/tv_login_page.h"

namespace talv {

TvLoginPage::TvLoginPage(QWidget *parent) : PlaceholderScreen(QStringLiteral("TvLoginPage"), parent)
{
}

} // namespace talv
