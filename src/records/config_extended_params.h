/*
 * Bundles the update options as a plain record: the members hold the defaults, and the field list
 * drives both the JSON and the text form.
 */
#pragma once

#include "records/record.h"

namespace talv {

// The options that travel with a configuration update to the core.
struct ConfigExtendedParams final
{
    bool isPatch = false;
    bool isCompatible = true;
    OrderedMap<QString, QString> selectedMap; // proxy-group name -> selected node name
    bool overrideDns = false;
    QString testUrl;
    bool onlyStatisticsProxy = false;

    static constexpr const char *recordName = "ConfigExtendedParams";
    static const auto &fields()
    {
        using P = ConfigExtendedParams;
        // Built once, on the first call. withKey sets the hyphenated JSON key, so a member can be
        // renamed without changing the JSON as long as that key stays.
        static const auto list = std::make_tuple(
            field(&P::isPatch, "isPatch").withKey("is-patch"),
            field(&P::isCompatible, "isCompatible").withKey("is-compatible"),
            field(&P::selectedMap, "selectedMap").withKey("selected-map"),
            field(&P::overrideDns, "overrideDns").withKey("override-dns"),
            field(&P::testUrl, "testUrl").withKey("test-url"),
            field(&P::onlyStatisticsProxy, "onlyStatisticsProxy").withKey("only-statistics-proxy"));
        return list;
    }
    // Compares every member, so a new one joins by itself, yet it reaches the JSON only when
    // fields() lists it.
    friend bool operator==(const ConfigExtendedParams &, const ConfigExtendedParams &) = default;

    [[nodiscard]] JsonValue toJson() const { return records::toJson(*this); }
    [[nodiscard]] QString toText() const { return records::toText(*this); }
};

} // namespace talv
