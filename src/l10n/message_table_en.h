#pragma once

#include "l10n/message_table.h"

namespace talv {

// The English messages.
class MessageTableEn final : public MessageTable
{
public:
    // The table, built on its first use.
    static const MessageTableEn &instance();

    [[nodiscard]] QString localeName() const override { return QStringLiteral("en"); }

private:
    MessageTableEn();
};

} // namespace talv
