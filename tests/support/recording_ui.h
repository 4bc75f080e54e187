#pragma once

#include "control/ui_services.h"

#include <QStringList>
#include <QUrl>

namespace talv::test {

// The screen services of a test: no confirm dialog is ever answered, the addresses handed to the
// browser are kept (and the browser answers `answers`), and messages stay in English.
class RecordingUi final : public UiServices
{
public:
    void showConfirmDialog(const QString &, const QString &,
                           std::function<void(std::optional<bool>)> answer) override
    {
        answer(std::nullopt);
    }
    bool openUrl(const QUrl &url) override
    {
        opened.append(url.toString());
        return answers;
    }
    QString message(const QString &english, const QString &) const override { return english; }

    QStringList opened;
    bool answers = true;
};

} // namespace talv::test
