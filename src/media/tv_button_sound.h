#pragma once

#include "records/result.h"

#include <QObject>
#include <QThread>
#include <QUrl>

#include <atomic>

class QMediaPlayer;
class QAudioOutput;

namespace talv {

// The short sound of the television form's buttons: a player loaded with it when the television
// form starts, then kept idle for the whole run (no control plays it). The player is made and the
// sound loaded on a thread of its own, so the start never waits for the audio system; a missing
// sound, a missing audio device or any other failure of the preparation only leaves the player
// unprepared, silently.
class TvButtonSound final : public QObject
{
    Q_OBJECT
public:
    // The application's sound asset.
    static constexpr const char *assetUrl = "qrc:/assets/audio/tv_button.mp3";

    enum class State { none, preparing, prepared, failed };

    explicit TvButtonSound(QObject *parent = nullptr);
    ~TvButtonSound() override;

    // Makes the player and starts preparing it with `source`, without waiting for it. The player
    // is made once: a second call fails and changes nothing.
    Result<> init(const QUrl &source = QUrl(QString::fromLatin1(assetUrl)));

    // Prepared: the sound is loaded and the volume is 1.0.
    [[nodiscard]] State state() const { return m_state.load(); }

private:
    void prepare(const QUrl &source);

    QThread m_thread;
    QObject *m_worker = nullptr;      // lives on m_thread
    QMediaPlayer *m_player = nullptr; // made and used on m_thread
    QAudioOutput *m_output = nullptr; //
    std::atomic<State> m_state{State::none};
};

} // namespace talv
