#pragma once

#include <QStringList>

#include <memory>

namespace talv {

class UrlSchemes;

// Makes the running program the current user's handler of the client's URL schemes, at every
// start; a link of those schemes starts the program with the link as its only argument.
class UrlSchemeRegistrar final
{
public:
    // The schemes, in the order they are registered.
    static const QStringList &schemes();

    UrlSchemeRegistrar();
    explicit UrlSchemeRegistrar(std::unique_ptr<UrlSchemes> facility);
    ~UrlSchemeRegistrar();

    // Registers `scheme` for the running program; false (logged) when the system refused.
    bool registerScheme(const QString &scheme);
    // Registers every scheme of schemes().
    void registerAll();

private:
    std::unique_ptr<UrlSchemes> m_facility;
};

} // namespace talv
