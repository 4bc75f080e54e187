#pragma once

// The test's handle on the stand-in core library (tests/peers/core_library): the same loaded
// library the client opens, driven through its standIn* functions.
#include <QLibrary>
#include <QList>
#include <QString>
#include <QStringList>

#include <stdexcept>

namespace talv::test {

class CoreLibraryPeer final
{
public:
    explicit CoreLibraryPeer(const QString &path) : m_library(path)
    {
        if (!m_library.load())
            throw std::runtime_error(m_library.errorString().toStdString());
        m_script = resolve<void (*)(const char *, const char *)>("standInScript");
        m_post = resolve<void (*)(const char *, const char *)>("standInPost");
        m_journal = resolve<char *(*)()>("standInJournal");
        m_free = resolve<void (*)(char *)>("standInFree");
        m_outstanding = resolve<int (*)()>("standInOutstanding");
        resolve<void (*)()>("standInReset")();
    }

    [[nodiscard]] QString path() const { return m_library.fileName(); }

    // What `function` returns from now on; a null `value` makes it return a null text.
    void script(const char *function, const char *value) const { m_script(function, value); }
    // Posts `text` from the library's thread to its attached "invoke" or "message" port.
    void post(const char *kind, const char *text) const { m_post(kind, text); }

    // Every call so far, one list of fields per call.
    [[nodiscard]] QList<QStringList> journal() const
    {
        char *text = m_journal();
        const QString all = QString::fromUtf8(text);
        m_free(text);
        QList<QStringList> entries;
        for (const QString &line : all.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            entries.append(line.split(QLatin1Char('\t')));
        return entries;
    }
    // The calls of `function`, their arguments only.
    [[nodiscard]] QList<QStringList> calls(const QString &function) const
    {
        QList<QStringList> found;
        for (QStringList entry : journal())
            if (entry.first() == function) {
                entry.removeFirst();
                found.append(entry);
            }
        return found;
    }
    // Texts the library returned that were not released yet.
    [[nodiscard]] int outstanding() const { return m_outstanding(); }

private:
    template <class Fn> Fn resolve(const char *name)
    {
        const auto fn = reinterpret_cast<Fn>(m_library.resolve(name));
        if (!fn)
            throw std::runtime_error(std::string("stand-in lacks ") + name);
        return fn;
    }

    QLibrary m_library;
    void (*m_script)(const char *, const char *) = nullptr;
    void (*m_post)(const char *, const char *) = nullptr;
    char *(*m_journal)() = nullptr;
    void (*m_free)(char *) = nullptr;
    int (*m_outstanding)() = nullptr;
};

} // namespace talv::test
