/*
 * Holds a filter record whose field table drives reading, writing and the text form through the
 * records templates.
 */
#pragma once

#include "records/record.h"

namespace talv {

// Filter settings of the resolver's fallback servers. Missing keys read as the defaults below.
struct FallbackFilter final
{
    bool geoip = true;
    QString geoipCode = QStringLiteral("CN");
    QList<QString> geosite{QStringLiteral("gfw")};
    QList<QString> ipcidr{QStringLiteral("240.0.0.0/4")};
    QList<QString> domain{QStringLiteral("+.google.com"), QStringLiteral("+.twitter.com"),
                          QStringLiteral("+.youtube.com")};

    static constexpr const char *recordName = "FallbackFilter";
    static const auto &fields()
    {
        // Built on the first call and shared afterwards, so the returned reference stays valid.
        // geoipCode alone has a JSON key that differs from its member name.
        static const auto list = std::make_tuple(
            field(&FallbackFilter::geoip, "geoip"),
            field(&FallbackFilter::geoipCode, "geoipCode").withKey("geoip-code"),
            field(&FallbackFilter::geosite, "geosite"), field(&FallbackFilter::ipcidr, "ipcidr"),
            field(&FallbackFilter::domain, "domain"));
        return list;
    }
    // Lists compare element by element, so the same domains in another order make two filters
    // unequal.
    friend bool operator==(const FallbackFilter &, const FallbackFilter &) = default;

    static FallbackFilter fromJson(const QJsonObject &object)
    {
        return records::fromJson<FallbackFilter>(object);
    }
    [[nodiscard]] JsonValue toJson() const { return records::toJson(*this); }
    [[nodiscard]] QString toText() const { return records::toText(*this); }
};

} // namespace talv
