#pragma once

#include <QObject>

namespace talv {

// The region tab the proxy pages show: 0 all nodes, 1 East Asia, 2 North America, 3 Europe,
// 4 every other region. Registered for the whole run.
class RegionTabController final : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    [[nodiscard]] int selectedIndex() const { return m_selectedIndex; }
    // Notifies only on a change.
    void setSelectedIndex(int index);

signals:
    void changed();

private:
    int m_selectedIndex = 0;
};

} // namespace talv
