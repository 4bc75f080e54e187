#include "nodes/region_table.h"

namespace talv {

namespace {

struct RawRow
{
    const char16_t *key;
    const char16_t *code;
    const char16_t *group;
};

// Key, code (flag and country code alike), region group.
constexpr RawRow rawRows[] = {
    // 东亚
    {u"香港", u"HK", u"东亚"},
    {u"台湾", u"CHN", u"东亚"},
    {u"日本", u"JP", u"东亚"},
    {u"新加坡", u"SG", u"东亚"},
    {u"韩国", u"KR", u"东亚"},
    {u"蒙古", u"MN", u"东亚"},
    {u"朝鲜", u"KP", u"东亚"},
    // 北美
    {u"美国", u"US", u"北美"},
    {u"加拿大", u"CA", u"北美"},
    {u"墨西哥", u"MX", u"北美"},
    {u"古巴", u"CU", u"北美"},
    {u"海地", u"HT", u"北美"},
    {u"多米尼加", u"DO", u"北美"},
    {u"多米尼克", u"DM", u"北美"},
    {u"牙买加", u"JM", u"北美"},
    {u"格林纳达", u"GD", u"北美"},
    {u"圣卢西亚", u"LC", u"北美"},
    {u"圣文森特和格林纳丁斯", u"VC", u"北美"},
    {u"圣基茨和尼维斯", u"KN", u"北美"},
    {u"巴巴多斯", u"BB", u"北美"},
    {u"特立尼达和多巴哥", u"TT", u"北美"},
    {u"伯利兹", u"BZ", u"北美"},
    {u"萨尔瓦多", u"SV", u"北美"},
    {u"危地马拉", u"GT", u"北美"},
    {u"洪都拉斯", u"HN", u"北美"},
    {u"尼加拉瓜", u"NI", u"北美"},
    {u"哥斯达黎加", u"CR", u"北美"},
    {u"巴拿马", u"PA", u"北美"},
    {u"波多黎各", u"PR", u"北美"},
    {u"美属维尔京群岛", u"VI", u"北美"},
    {u"英属维尔京群岛", u"VG", u"北美"},
    {u"开曼群岛", u"KY", u"北美"},
    {u"百慕大", u"BM", u"北美"},
    // 欧洲
    {u"德国", u"DE", u"欧洲"},
    {u"英国", u"GB", u"欧洲"},
    {u"法国", u"FR", u"欧洲"},
    {u"乌克兰", u"UA", u"欧洲"},
    {u"土耳其", u"TR", u"欧洲"},
    {u"奥地利", u"AT", u"欧洲"},
    {u"瑞典", u"SE", u"欧洲"},
    {u"瑞士", u"CH", u"欧洲"},
    {u"荷兰", u"NL", u"欧洲"},
    {u"冰岛", u"IS", u"欧洲"},
    {u"爱尔兰", u"IE", u"欧洲"},
    {u"俄罗斯", u"RU", u"欧洲"},
    {u"西班牙", u"ES", u"欧洲"},
    {u"意大利", u"IT", u"欧洲"},
    {u"波兰", u"PL", u"欧洲"},
    {u"罗马尼亚", u"RO", u"欧洲"},
    {u"比利时", u"BE", u"欧洲"},
    {u"希腊", u"GR", u"欧洲"},
    {u"葡萄牙", u"PT", u"欧洲"},
    {u"匈牙利", u"HU", u"欧洲"},
    {u"捷克", u"CZ", u"欧洲"},
    {u"斯洛伐克", u"SK", u"欧洲"},
    {u"斯洛文尼亚", u"SI", u"欧洲"},
    {u"克罗地亚", u"HR", u"欧洲"},
    {u"波黑", u"BA", u"欧洲"},
    {u"塞尔维亚", u"RS", u"欧洲"},
    {u"黑山", u"ME", u"欧洲"},
    {u"北马其顿", u"MK", u"欧洲"},
    {u"保加利亚", u"BG", u"欧洲"},
    {u"芬兰", u"FI", u"欧洲"},
    {u"挪威", u"NO", u"欧洲"},
    {u"丹麦", u"DK", u"欧洲"},
    {u"立陶宛", u"LT", u"欧洲"},
    {u"拉脱维亚", u"LV", u"欧洲"},
    {u"爱沙尼亚", u"EE", u"欧洲"},
    {u"卢森堡", u"LU", u"欧洲"},
    {u"摩纳哥", u"MC", u"欧洲"},
    {u"圣马力诺", u"SM", u"欧洲"},
    {u"梵蒂冈", u"VA", u"欧洲"},
    {u"马耳他", u"MT", u"欧洲"},
    {u"阿尔巴尼亚", u"AL", u"欧洲"},
    {u"白俄罗斯", u"BY", u"欧洲"},
    {u"摩尔多瓦", u"MD", u"欧洲"},
    {u"列支敦士登", u"LI", u"欧洲"},
    // 南美
    {u"智利", u"CL", u"南美"},
    {u"印度", u"IN", u"南美"},
    {u"巴西", u"BR", u"南美"},
    {u"阿根廷", u"AR", u"南美"},
    {u"哥伦比亚", u"CO", u"南美"},
    {u"秘鲁", u"PE", u"南美"},
    {u"委内瑞拉", u"VE", u"南美"},
    {u"厄瓜多尔", u"EC", u"南美"},
    {u"玻利维亚", u"BO", u"南美"},
    {u"巴拉圭", u"PY", u"南美"},
    {u"乌拉圭", u"UY", u"南美"},
    {u"圭亚那", u"GY", u"南美"},
    {u"苏里南", u"SR", u"南美"},
    {u"法属圭亚那", u"GF", u"南美"},
    // 东南亚
    {u"印度尼西亚", u"ID", u"东南亚"},
    {u"马来西亚", u"MY", u"东南亚"},
    {u"越南", u"VN", u"东南亚"},
    {u"泰国", u"TH", u"东南亚"},
    {u"菲律宾", u"PH", u"东南亚"},
    {u"柬埔寨", u"KH", u"东南亚"},
    {u"老挝", u"LA", u"东南亚"},
    {u"缅甸", u"MM", u"东南亚"},
    {u"文莱", u"BN", u"东南亚"},
    {u"东帝汶", u"TL", u"东南亚"},
    // 南亚
    {u"巴基斯坦", u"PK", u"南亚"},
    {u"孟加拉国", u"BD", u"南亚"},
    {u"斯里兰卡", u"LK", u"南亚"},
    {u"尼泊尔", u"NP", u"南亚"},
    {u"不丹", u"BT", u"南亚"},
    {u"马尔代夫", u"MV", u"南亚"},
    // 西亚
    {u"以色列", u"IL", u"西亚"},
    {u"阿联酋", u"AE", u"西亚"},
    {u"伊朗", u"IR", u"西亚"},
    {u"伊拉克", u"IQ", u"西亚"},
    {u"沙特阿拉伯", u"SA", u"西亚"},
    {u"也门", u"YE", u"西亚"},
    {u"阿曼", u"OM", u"西亚"},
    {u"科威特", u"KW", u"西亚"},
    {u"卡塔尔", u"QA", u"西亚"},
    {u"叙利亚", u"SY", u"西亚"},
    {u"黎巴嫩", u"LB", u"西亚"},
    {u"约旦", u"JO", u"西亚"},
    {u"巴勒斯坦", u"PS", u"西亚"},
    {u"塞浦路斯", u"CY", u"西亚"},
    {u"格鲁吉亚", u"GE", u"西亚"},
    {u"亚美尼亚", u"AM", u"西亚"},
    {u"阿塞拜疆", u"AZ", u"西亚"},
    // 非洲
    {u"埃及", u"EG", u"非洲"},
    {u"南非", u"ZA", u"非洲"},
    {u"尼日利亚", u"NG", u"非洲"},
    {u"阿尔及利亚", u"DZ", u"非洲"},
    {u"摩洛哥", u"MA", u"非洲"},
    {u"突尼斯", u"TN", u"非洲"},
    {u"利比亚", u"LY", u"非洲"},
    {u"苏丹", u"SD", u"非洲"},
    {u"南苏丹", u"SS", u"非洲"},
    {u"埃塞俄比亚", u"ET", u"非洲"},
    {u"肯尼亚", u"KE", u"非洲"},
    {u"坦桑尼亚", u"TZ", u"非洲"},
    {u"乌干达", u"UG", u"非洲"},
    {u"卢旺达", u"RW", u"非洲"},
    {u"布隆迪", u"BI", u"非洲"},
    {u"塞内加尔", u"SN", u"非洲"},
    {u"马里", u"ML", u"非洲"},
    {u"布基纳法索", u"BF", u"非洲"},
    {u"几内亚", u"GN", u"非洲"},
    {u"几内亚比绍", u"GW", u"非洲"},
    {u"塞拉利昂", u"SL", u"非洲"},
    {u"利比里亚", u"LR", u"非洲"},
    {u"科特迪瓦", u"CI", u"非洲"},
    {u"加纳", u"GH", u"非洲"},
    {u"多哥", u"TG", u"非洲"},
    {u"贝宁", u"BJ", u"非洲"},
    {u"尼日尔", u"NE", u"非洲"},
    {u"喀麦隆", u"CM", u"非洲"},
    {u"中非", u"CF", u"非洲"},
    {u"乍得", u"TD", u"非洲"},
    {u"刚果（布）", u"CG", u"非洲"},
    {u"刚果（金）", u"CD", u"非洲"},
    {u"加蓬", u"GA", u"非洲"},
    {u"赤道几内亚", u"GQ", u"非洲"},
    {u"圣多美和普林西比", u"ST", u"非洲"},
    {u"安哥拉", u"AO", u"非洲"},
    {u"赞比亚", u"ZM", u"非洲"},
    {u"马拉维", u"MW", u"非洲"},
    {u"莫桑比克", u"MZ", u"非洲"},
    {u"马达加斯加", u"MG", u"非洲"},
    {u"毛里求斯", u"MU", u"非洲"},
    {u"塞舌尔", u"SC", u"非洲"},
    {u"科摩罗", u"KM", u"非洲"},
    {u"毛里塔尼亚", u"MR", u"非洲"},
    {u"纳米比亚", u"NA", u"非洲"},
    {u"博茨瓦纳", u"BW", u"非洲"},
    {u"津巴布韦", u"ZW", u"非洲"},
    {u"斯威士兰", u"SZ", u"非洲"},
    {u"莱索托", u"LS", u"非洲"},
    // 大洋洲
    {u"新西兰", u"NZ", u"大洋洲"},
    {u"斐济", u"FJ", u"大洋洲"},
    {u"巴布亚新几内亚", u"PG", u"大洋洲"},
    {u"所罗门群岛", u"SB", u"大洋洲"},
    {u"瓦努阿图", u"VU", u"大洋洲"},
    {u"萨摩亚", u"WS", u"大洋洲"},
    {u"汤加", u"TO", u"大洋洲"},
    {u"基里巴斯", u"KI", u"大洋洲"},
    {u"瑙鲁", u"NR", u"大洋洲"},
    {u"图瓦卢", u"TV", u"大洋洲"},
    {u"帕劳", u"PW", u"大洋洲"},
    {u"密克罗尼西亚联邦", u"FM", u"大洋洲"},
    {u"马绍尔群岛", u"MH", u"大洋洲"},
    {u"新喀里多尼亚", u"NC", u"大洋洲"},
    // 其他
    {u"澳大利亚", u"AU", u"其他"},
};

} // namespace

const QHash<QString, RegionTable::Row> &RegionTable::rows()
{
    static const QHash<QString, Row> table = [] {
        QHash<QString, Row> made;
        for (const RawRow &raw : rawRows) {
            const QString code = QString::fromUtf16(raw.code);
            made.insert(QString::fromUtf16(raw.key),
                        Row{code, QString::fromUtf16(raw.group), code});
        }
        return made;
    }();
    return table;
}

QString RegionTable::keyOf(const QString &name)
{
    const qsizetype blank = name.indexOf(QLatin1Char(' '));
    return blank < 0 ? name : name.left(blank);
}

QString RegionTable::groupOf(const QString &name)
{
    if (name.isEmpty())
        return otherGroup();
    const auto it = rows().constFind(keyOf(name));
    return it == rows().cend() ? otherGroup() : it->group;
}

QString RegionTable::flagOf(const std::optional<QString> &name)
{
    if (!name || name->isEmpty())
        return defaultFlag();
    const auto it = rows().constFind(keyOf(*name));
    return it == rows().cend() ? defaultFlag() : it->flag;
}

} // namespace talv
