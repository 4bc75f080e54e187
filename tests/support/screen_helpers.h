#pragma once

// What the screen tests of every form share: the user-interface services that note the pages
// opened in the browser, a node of the main group, and a tap where the screen shows something.

#include "records/proxy.h"
#include "support/recording_ui.h"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace talv::test {

// A Shadowsocks node named `name`.
inline Proxy shadowsocksNode(const QString &name)
{
    Proxy proxy;
    proxy.name = name;
    proxy.type = QStringLiteral("Shadowsocks");
    return proxy;
}

// A tap where `at` lies in `widget`, given to whatever the window shows there, as a finger's
// would be.
inline void tapWhereShown(QWidget *widget, const QPoint &at)
{
    QWidget *window = widget->window();
    const QPoint inWindow = widget->mapTo(window, at);
    QWidget *under = window->childAt(inWindow);
    ASSERT_TRUE(under);
    QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(window, inWindow));
}

} // namespace talv::test
