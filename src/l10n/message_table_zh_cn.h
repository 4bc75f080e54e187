#pragma once

#include "l10n/message_table.h"

namespace talv {

// The Simplified Chinese messages.
class MessageTableZhCn final : public MessageTable
{
public:
    // The table, built on its first use.
    static const MessageTableZhCn &instance();

    [[nodiscard]] QString localeName() const override { return QStringLiteral("zh_CN"); }

private:
    MessageTableZhCn();
};

} // namespace talv
