#include "screens/tv/tv_main_page.h"

namespace talv {

TvMainPage::TvMainPage(QWidget *parent) : PlaceholderScreen(QStringLiteral("TvMainPage"), parent) {}

} // namespace talv
