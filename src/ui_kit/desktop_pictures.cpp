/*
 * Keeps the fixed table of picture names and design sizes and answers look-ups from it. The
 * compile-time rows become Qt values once, in all(); names() and designSizeOf() both read that
 * list, so a row added to the table reaches both. assetPath() stands apart: it builds a path from
 * whatever name it is given, without consulting the table.
 */
#include "ui_kit/desktop_pictures.h"

#include <QHash>

namespace talv {

namespace {

// A plain aggregate of literals, so that the table can be constexpr and costs nothing to construct
// at start-up.
struct RawEntry
{
    const char16_t *name;
    int width;
    int height;
};

// Row order is the order all() and names() return. Keep each name to one row: with two rows of the
// same name the hash in designSizeOf() would keep the later size, while the lists would hold both.
constexpr RawEntry rawEntries[] = {
    {u"pc_bg.png", 1000, 682},
    {u"pc_clear.png", 20, 20},
    {u"pc_talvero.png", 86, 16},
    {u"pc_home_circle_ban_green.png", 152, 152},
    {u"pc_home_circle_duigou.png", 48, 48},
    {u"pc_home_circle_gray_nei.png", 130, 130},
    {u"pc_home_circle_gray_wai.png", 152, 152},
    {u"pc_home_circle_green_nei.png", 130, 130},
    {u"pc_home_circle_huojian.png", 48, 48},
    {u"pc_home_circle_quan_green.png", 152, 152},
    {u"pc_home_down_arrow.png", 18, 18},
    {u"pc_home_duigou.png", 16, 16},
    {u"pc_home_net.png", 20, 20},
    {u"pc_home_qiehuan.png", 16, 16},
    {u"pc_home_shangxing.png", 20, 20},
    {u"pc_home_vip_icon.png", 20, 20},
    {u"pc_home_vip_line_icon.png", 20, 20},
    {u"pc_home_xiaxing.png", 20, 20},
    {u"pc_login_back.png", 10, 18},
    {u"pc_login_qrcode.png", 20, 20},
    {u"pc_login_suo.png", 16, 16},
    {u"pc_login_touxiang.png", 16, 16},
    {u"pc_logo.png", 56, 56},
    {u"pc_logo_title.png", 240, 56},
    {u"pc_proxy_nocontent.png", 180, 140},
    {u"pc_proxy_selected.png", 20, 20},
    {u"pc_proxy_unselected.png", 20, 20},
    {u"pc_register_email_icon.png", 16, 16},
    {u"pc_register_pwd_icon.png", 16, 16},
    {u"pc_register_selected_icon.png", 14, 14},
    {u"pc_register_unselected_icon.png", 14, 14},
    {u"pc_register_verify_icon.png", 16, 16},
    {u"pc_register_yaoqing_icon.png", 16, 16},
    {u"pc_right_computer.png", 68, 68},
    {u"pc_right_qrcode.png", 68, 68},
    {u"pc_search.png", 14, 14},
    {u"pc_setting_about.png", 20, 20},
    {u"pc_setting_fuwu.png", 20, 20},
    {u"pc_setting_logo.png", 60, 60},
    {u"pc_setting_logo_bg.png", 850, 104},
    {u"pc_setting_logo_gray.png", 60, 60},
    {u"pc_setting_next.png", 14, 14},
    {u"pc_setting_protocal_close.png", 16, 16},
    {u"pc_setting_version.png", 20, 20},
    {u"pc_setting_website.png", 20, 20},
    {u"pc_setting_yinsi.png", 20, 20},
    {u"pc_tab_home.png", 22, 22},
    {u"pc_tab_home_selected.png", 22, 22},
    {u"pc_tab_proxy.png", 22, 22},
    {u"pc_tab_proxy_selected.png", 22, 22},
    {u"pc_tab_setting.png", 22, 22},
    {u"pc_tab_setting_selected.png", 22, 22},
    {u"pc_window_close.png", 20, 20},
    {u"pc_window_close_hover.png", 20, 20},
    {u"pc_window_min.png", 20, 20},
    {u"pc_window_min_hover.png", 20, 20},
    {u"pc_qr_refresh.png", 32, 32},
    {u"pc_scan_success.png", 32, 32},
    {u"pc_proxy_lighting_icon.png", 14, 14},
    {u"pc_proxy_refresh_icon.png", 14, 14},
    {u"pc_speed.png", 20, 20},
    {u"pc_speed2.png", 20, 20},
    {u"pc_speed3.png", 20, 20},
    {u"pc_toast0.png", 24, 24},
    {u"pc_toast1.png", 24, 24},
    {u"pc_toast2.png", 24, 24},
};

} // namespace

const QList<DesktopPictures::Entry> &DesktopPictures::all()
{
    // Filled by the first call, in an initialisation C++ makes thread-safe; later calls return the
    // same list, so the reference stays good while the program runs.
    static const QList<Entry> entries = [] {
        QList<Entry> list;
        for (const RawEntry &raw : rawEntries)
            list.append({QString::fromUtf16(raw.name), QSize(raw.width, raw.height)});
        return list;
    }();
    return entries;
}

QStringList DesktopPictures::names()
{
    QStringList list;
    for (const Entry &entry : all())
        list.append(entry.name);
    return list;
}

std::optional<QSize> DesktopPictures::designSizeOf(const QString &name)
{
    // A second static, derived from all() on first use, so that a look-up hashes the name instead
    // of scanning the rows.
    static const QHash<QString, QSize> sizes = [] {
        QHash<QString, QSize> map;
        for (const Entry &entry : all())
            map.insert(entry.name, entry.designSize);
        return map;
    }();
    // The match is exact, case included: "pc_search.png" gives 14 × 14, "PC_search.png" gives
    // none. Testing the iterator keeps an unknown name apart from a stored size, where value()
    // would hand back a default QSize.
    const auto it = sizes.constFind(name);
    if (it == sizes.cend())
        return std::nullopt;
    return *it;
}

QString DesktopPictures::assetPath(const QString &name)
{
    return QStringLiteral("images/pc/imgs/") + name;
}

} // namespace talv
