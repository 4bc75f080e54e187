#pragma once

#include <QByteArray>

namespace talv::test {

// Stands in for the platform's per-user data protection in the record tests: a reversible
// scrambling with a marker, so stored texts never show the clear secret and texts sealed by
// anything else fail to open. Installed while the object lives.
class TestSealer final
{
public:
    TestSealer();
    ~TestSealer();
    TestSealer(const TestSealer &) = delete;
    TestSealer &operator=(const TestSealer &) = delete;

    static QByteArray seal(const QByteArray &clear);
};

} // namespace talv::test
