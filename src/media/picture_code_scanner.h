#pragma once

#include "platform/code_scanner.h"

#include <QStringList>

#include <chrono>

class QTimer;

namespace talv {

class DecodeWorker;

// A scanner whose frames are picture files, for machines without a camera and for tests: while it
// runs, it offers the next picture of its list (round and round) to the decoder every frame
// period; a picture offered while one is decoded is dropped, as a camera frame is. It has no
// torch. Without pictures hasFrames is false and start does nothing.
class PictureCodeScanner final : public CodeScanner
{
    Q_OBJECT
public:
    explicit PictureCodeScanner(
        QStringList pictures, std::chrono::milliseconds framePeriod = std::chrono::milliseconds(66),
        QObject *parent = nullptr);
    ~PictureCodeScanner() override;

    [[nodiscard]] bool hasFrames() const override { return !m_pictures.isEmpty(); }
    void start() override;
    void stop() override;
    void toggleTorch() override {}

private:
    void offerNext();
    void onDecoded(const QStringList &codes);

    QStringList m_pictures;
    qsizetype m_next = 0;
    QTimer *m_timer;
    DecodeWorker *m_worker;
    // Each start begins a new run; a frame offered in an earlier run reports nothing.
    int m_run = 0;
    int m_offeredIn = 0;
};

} // namespace talv
