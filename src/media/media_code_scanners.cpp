#include "media/media_code_scanners.h"
#include "media/camera_code_scanner.h"
#include "media/decode_worker.h"
#include "media/picture_code_scanner.h"
#include "media/qr_decoder.h"

namespace talv {

MediaCodeScanners::MediaCodeScanners(QStringList pictures) : m_pictures(std::move(pictures)) {}

MediaCodeScanners::~MediaCodeScanners() = default;

std::unique_ptr<CodeScanner> MediaCodeScanners::makeScanner()
{
    if (!m_pictures.isEmpty())
        return std::make_unique<PictureCodeScanner>(m_pictures);
    return std::make_unique<CameraCodeScanner>();
}

void MediaCodeScanners::readPicture(const QString &path, const QObject *context,
                                    std::function<void(Result<QStringList>)> answer)
{
    if (!m_worker)
        m_worker = std::make_unique<DecodeWorker>(); // its thread starts with the first picture
    m_worker->readPicture([path] { return QrDecoder::readPicture(path); }, context,
                          std::move(answer));
}

} // namespace talv
