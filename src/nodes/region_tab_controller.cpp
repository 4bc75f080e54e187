#include "nodes/region_tab_controller.h"

namespace talv {

void RegionTabController::setSelectedIndex(int index)
{
    if (m_selectedIndex == index)
        return;
    m_selectedIndex = index;
    emit changed();
}

} // namespace talv
