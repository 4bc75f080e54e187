#include "media/tv_button_sound.h"

#include <QAudioOutput>
#include <QDir>
#include <QLibraryInfo>
#include <QMediaPlayer>

namespace talv {

namespace {

// The multimedia backend: FFmpeg where it is installed (Qt's FFmpeg backend comes with the
// multimedia library and its FFmpeg libraries are among that library's own dependencies), unless
// the environment names one. The GStreamer backend, the default on Linux, ends the process when
// one of its plugin packages is missing.
void chooseBackend()
{
    if (!qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        return;
    const QDir plugins(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                       QStringLiteral("/multimedia"));
    if (!plugins.entryList({QStringLiteral("*ffmpegmediaplugin*")}, QDir::Files).isEmpty())
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
}

} // namespace

TvButtonSound::TvButtonSound(QObject *parent) : QObject(parent)
{
    m_thread.setObjectName(QStringLiteral("tv button sound"));
}

TvButtonSound::~TvButtonSound()
{
    if (!m_thread.isRunning())
        return;
    // The player goes on the thread it was made on, before the thread ends.
    QMetaObject::invokeMethod(
        m_worker,
        [this] {
            delete m_player;
            delete m_output;
            delete m_worker;
        },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

Result<> TvButtonSound::init(const QUrl &source)
{
    if (m_worker)
        return failed(QStringLiteral("The player of the television button sound is already set"));
    chooseBackend();
    m_worker = new QObject;
    m_worker->moveToThread(&m_thread);
    m_state = State::preparing;
    m_thread.start(QThread::LowPriority);
    QMetaObject::invokeMethod(m_worker, [this, source] { prepare(source); });
    return succeeded();
}

void TvButtonSound::prepare(const QUrl &source)
{
    m_player = new QMediaPlayer;
    m_output = new QAudioOutput;
    m_player->setAudioOutput(m_output);
    // A failure may be followed by a status of its own: the first word stays.
    connect(m_player, &QMediaPlayer::errorOccurred, m_worker, [this] {
        State preparing = State::preparing;
        m_state.compare_exchange_strong(preparing, State::failed);
    });
    connect(m_player, &QMediaPlayer::mediaStatusChanged, m_worker,
            [this](QMediaPlayer::MediaStatus status) {
                if (status == QMediaPlayer::InvalidMedia) {
                    State preparing = State::preparing;
                    m_state.compare_exchange_strong(preparing, State::failed);
                    return;
                }
                if (status != QMediaPlayer::LoadedMedia || m_state.load() != State::preparing)
                    return;
                m_output->setVolume(1.0f);
                m_state = State::prepared;
            });
    m_player->setSource(source);
}

} // namespace talv
